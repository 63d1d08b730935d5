#pragma once
// The RAII form of a hook's setter: installs a value for as long as the installer
// lives and puts the one it replaced back at its end, also when an exception or a
// failed test assertion leaves the scope early. Every hook of the library has a setter
// that returns the value it replaces; Installer<&setter> is its installer.

#include <utility>

namespace frond {

namespace detail {

template <class Setter>
struct SetterValue;

template <class Value, class Argument>
struct SetterValue<Value (*)(Argument)> {
    using type = Value;
};

} // namespace detail

template <auto set>
class Installer {
public:
    using Value = typename detail::SetterValue<decltype(set)>::type;

    explicit Installer(Value value) : previous(set(std::move(value))) {}
    ~Installer() { set(std::move(previous)); }
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

private:
    Value previous;
};

} // namespace frond
