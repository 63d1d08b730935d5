#pragma once
// The devices of a window, all over its surface (frond/window_host.h): a DrawDevice
// paints at once and has the surface copied to the screen, without a WM_PAINT; a
// RepaintDevice (WM_PAINT) and a BackgroundDevice (WM_ERASEBKGND) paint only inside
// the region being repainted. A window without a surface (a Qt form, or none yet)
// gets a scratch image of one pixel, for measuring.

#include "frond/device.h"

#include <QImage>

namespace frond {

class BasicWindow;

namespace detail {
// The scratch image, made before the device that paints on it.
struct ScratchSurface {
    QImage scratch{1, 1, QImage::Format_RGB32};
};
} // namespace detail

class WindowDevice : private detail::ScratchSurface, public Device {
public:
    explicit WindowDevice(BasicWindow& window);
    BasicWindow& window() const { return *owner; }

private:
    BasicWindow* owner;
};

class DrawDevice : public WindowDevice {
public:
    explicit DrawDevice(BasicWindow& window) : WindowDevice(window) {}
    // Has the surface copied to the screen.
    ~DrawDevice() override;
};

class RepaintDevice : public WindowDevice {
public:
    explicit RepaintDevice(BasicWindow& window);
    const QRegion& region() const { return area; }

private:
    QRegion area;
};

class BackgroundDevice : public WindowDevice {
public:
    explicit BackgroundDevice(BasicWindow& window);
    const QRegion& region() const { return area; }

private:
    QRegion area;
};

} // namespace frond
