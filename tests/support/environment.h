#pragma once
// Environment variables set for one test and restored after it.

#include <cstdlib>
#include <string>

namespace qor_test {

// Sets (or, with unset, removes) an environment variable for the object's lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : ScopedEnvironment(name) { ::setenv(name, value.c_str(), 1); }
    struct Unset {};
    ScopedEnvironment(const char* name, Unset) : ScopedEnvironment(name) { ::unsetenv(name); }
    ~ScopedEnvironment()
    {
        if (hadValue)
            ::setenv(name, oldValue.c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    explicit ScopedEnvironment(const char* name) : name(name)
    {
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        if (old)
            oldValue = old;
    }

    const char* name;
    bool hadValue = false;
    std::string oldValue;
};

} // namespace qor_test
