#pragma once
// Whether the program has a display to show its windows on, looked at before Qt
// starts (Qt would abort without one).

// The message and the exit status of a program started without one.
constexpr const char* noDisplayMessage = "Ledra needs a display: set DISPLAY, or QT_QPA_PLATFORM=offscreen for tests.";
constexpr int noDisplayStatus = 1;

// Whether DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set to a text.
bool hasDisplay();
