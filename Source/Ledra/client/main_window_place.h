#pragma once
// The main window's size and place between starts, kept in the program's registry key
// (qor/vcl/registry.h): its frame's left and top, its size, and whether it was
// maximised; for a maximised window the place it goes back to.

class QWidget;

// The registry key and the names of its values.
inline constexpr const char* mainWindowPlaceKey = "\\Software\\qor\\Ledra";
inline constexpr const char* mainWindowLeftValue = "MainWindowLeft";
inline constexpr const char* mainWindowTopValue = "MainWindowTop";
inline constexpr const char* mainWindowWidthValue = "MainWindowWidth";
inline constexpr const char* mainWindowHeightValue = "MainWindowHeight";
inline constexpr const char* mainWindowMaximizedValue = "MainWindowMaximized";

// Gives the window, not shown yet, the size and place kept at its last close: true
// when it had them. A place that lies on no screen now (one that went away) is not
// taken: the window keeps its size and is centred on the primary screen.
bool restoreMainWindowPlace(QWidget& window);

// Keeps the window's size and place; a registry that cannot be written keeps nothing.
void storeMainWindowPlace(const QWidget& window);
