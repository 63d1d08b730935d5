#pragma once
// A locale with a decimal comma, made for the test's lifetime in a folder of its own
// (localedef, from the sources of Debian's package locales) and found through
// LOCPATH; made is false when localedef failed.

#include <cstdlib>
#include <string>

#include "tests/qor/support.h"
#include "tests/support/environment.h"

namespace qor_test {

class GermanLocale {
public:
    static constexpr const char* name = "de_DE.UTF-8";
    GermanLocale()
        : made(std::system(("localedef -i de_DE -f UTF-8 '" + (folder / name) + "' 2>/dev/null").c_str()) == 0)
    {
    }

    const qor_test::TempFolder folder;
    const bool made;

private:
    const qor_test::ScopedEnvironment path{"LOCPATH", folder.root};
};

} // namespace qor_test
