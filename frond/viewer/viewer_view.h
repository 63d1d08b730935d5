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

// A view given by its values, for painting without a window (into an image).
struct FixedViewerView : ViewerView {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 800;
    int32_t height = 600;
    bool frames = false;

    int32_t scrollX() const override { return x; }
    int32_t scrollY() const override { return y; }
    int32_t clientWidth() const override { return width; }
    int32_t clientHeight() const override { return height; }
    bool showFrames() const override { return frames; }
};

} // namespace frond
