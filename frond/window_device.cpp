#include "frond/window_device.h"

#include "frond/window.h"
#include "frond/window_host.h"

namespace frond {

namespace {

WindowHost* hostOf(BasicWindow& window) { return dynamic_cast<WindowHost*>(window.handle()); }

QPaintDevice& surfaceOf(BasicWindow& window, QImage& scratch)
{
    if (WindowHost* host = hostOf(window))
        return host->surface();
    return scratch;
}

QRegion paintRegionOf(BasicWindow& window)
{
    const WindowHost* host = hostOf(window);
    return host ? host->paintRegion() : QRegion();
}

} // namespace

WindowDevice::WindowDevice(BasicWindow& window) : Device(surfaceOf(window, scratch)), owner(&window) {}

DrawDevice::~DrawDevice()
{
    // The copy alone: the invalid region stays as it is, so no WM_PAINT paints over
    // what this device drew (a caret it just inverted).
    if (WindowHost* host = hostOf(window()))
        host->update();
}

RepaintDevice::RepaintDevice(BasicWindow& window) : WindowDevice(window), area(paintRegionOf(window))
{
    setClipRegion(area);
}

BackgroundDevice::BackgroundDevice(BasicWindow& window) : WindowDevice(window), area(paintRegionOf(window))
{
    setClipRegion(area);
}

} // namespace frond
