/*
 * Looks only at environment variables and opens no display; an empty value counts as unset.
 */
#include "Source/Ledra/display_check.h"

#include <cstdlib>
#include <initializer_list>

bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && value[0])
            return true;
    }
    return false;
}
