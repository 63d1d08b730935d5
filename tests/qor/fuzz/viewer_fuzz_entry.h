#pragma once
// The markup viewer's fuzz entry: bytes as an XML document and a style sheet (the bytes
// after the first NUL), the styles computed, the box tree built and laid out at the
// widths 1, 300 and 800 as the window widens a layout that does not fit, each layout
// painted into a small image. The seeds run
// through it in frond_viewer_tests, which links Qt (the corpus test does not).

#include <cstddef>
#include <cstdint>

namespace qor_fuzz {

// Needs a QGuiApplication. Returns the number of widths at which the layout fitted.
int layOutViewerInput(const uint8_t* data, std::size_t size);

} // namespace qor_fuzz
