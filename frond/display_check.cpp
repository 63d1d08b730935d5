/*
 * Judges by environment variables alone whether a display is available, so it needs no Qt object,
 * and words the message for when there is none.
 */
#include "frond/display_check.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace frond {

bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty text counts as unset.
        if (value && value[0])
            return true;
    }
    return false;
}

void reportNoDisplay(const char* programName)
{
    std::fprintf(stderr, "%s needs a display: set DISPLAY, or QT_QPA_PLATFORM=offscreen for tests.\n", programName);
}

} // namespace frond
