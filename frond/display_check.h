#pragma once
// Whether a program has a display to show its windows on, looked at before Qt starts
// (Qt would abort without one), and what a program started without one says.

// The exit status of a program started without a display.
constexpr int noDisplayStatus = 1;

namespace frond {

// Whether DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set to a text.
bool hasDisplay();

// Writes programName " needs a display: set DISPLAY, or QT_QPA_PLATFORM=offscreen for
// tests." and a line feed to the standard error.
void reportNoDisplay(const char* programName);

} // namespace frond
