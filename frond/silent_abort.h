#pragma once
// The silent abort: an operation the user called off ends by throwing it, and whoever
// shows failures to the user passes it over without a box. It carries a text for the
// log and the tests ("Canceled"), never one to show.

#include <stdexcept>
#include <string>

namespace frond {

class SilentAbort : public std::runtime_error {
public:
    explicit SilentAbort(const std::string& text = "Operation aborted") : std::runtime_error(text) {}
};

} // namespace frond
