#pragma once
// What the painter of the markup viewer reads of the window it paints: the scroll
// position, the client area and whether box frames are shown. The viewer window
// implements it, and so do the tests.

#include <cstdint>

namespace frond {

class ViewerView {
public:
    virtual ~ViewerView() = default;
    virtual int32_t scrollX() const = 0;
    virtual int32_t scrollY() const = 0;
    virtual int32_t clientWidth() const = 0;
    virtual int32_t clientHeight() const = 0;
    virtual bool showFrames() const = 0;
};

} // namespace frond
