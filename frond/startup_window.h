#pragma once
// The start-up window: a window in the middle of the screen that shows a picture of
// the program's resources with one line of progress text above it, from the first
// step of the program until its main window has done the start-up work. While it is
// open it is the window that showStartupMessage (startup_message.h) writes to.

class QWidget;

namespace frond {

// Opens the start-up window with the picture of the program's resource named
// bitmapName (":/" and the name). A null or empty title gives a window without frame
// and caption, any other title a normal window with that caption. Its width is the
// picture's, its height the text line's and the picture's; the text starts as
// "Loading program, please wait". Without such a resource no window opens and later
// messages are ignored. An open start-up window is closed first: there is one at a
// time.
void showStartupWindow(const char* title, const char* bitmapName);

// Closes the start-up window; showStartupMessage does nothing from then on. Nothing
// happens when none is open.
void closeStartupWindow();

// The open start-up window, or null.
QWidget* startupWindow();

} // namespace frond
