#pragma once
// How long ago the user last touched keyboard or mouse, read from the desktop, for
// qor::setIdleTimeFunction. The first source that answers at start-up is kept:
//   1. on X11 (Qt's platform "xcb"), the screen-saver extension's idle time;
//   2. on the session bus, GNOME's idle monitor (org.gnome.Mutter.IdleMonitor), else
//      the freedesktop screen saver's session idle time;
//   3. otherwise a fixed 60,001 ms: the user counts as away, so unattended work runs.
// A kept source that fails later answers the fixed time for that call.

#include <cstdint>
#include <functional>
#include <optional>

namespace frond {

enum class IdleSourceKind { x11, mutter, screenSaver, fixed };

constexpr uint32_t fixedIdleMilliseconds = 60001;

// The source's reading: the idle time in milliseconds, nothing when it failed.
using IdleReading = std::function<std::optional<uint32_t>()>;

struct IdleSource {
    IdleSourceKind kind = IdleSourceKind::fixed;
    // Always answers: the source's reading, or the fixed time when it fails.
    std::function<std::optional<uint32_t>()> read;
};

// The first source of the list above that answers now. Needs the application object
// for the platform's name; without it the X source is not tried.
IdleSource chooseIdleSource();

// The source's kind as the README names it ("X11", "Mutter", "ScreenSaver", "fixed").
const char* idleSourceName(IdleSourceKind kind);

// Sets the chosen source as the process's idle time (qor::setIdleTimeFunction) for
// its lifetime; the default comes back when it goes.
class [[nodiscard]] IdleSourceInstaller {
public:
    IdleSourceInstaller();
    ~IdleSourceInstaller();
    IdleSourceInstaller(const IdleSourceInstaller&) = delete;
    IdleSourceInstaller& operator=(const IdleSourceInstaller&) = delete;

    IdleSourceKind kind() const { return chosen; }

private:
    IdleSourceKind chosen;
};

} // namespace frond
