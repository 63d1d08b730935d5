#pragma once
// CSS lengths and fonts on the markup viewer's drawing device: lengths become device
// pixels at the device's dots per inch, an element's font (face, size, weight, slant,
// decoration, letter spacing) and colours are put into the device, and a line's height
// comes from the element's line-height or its font.

#include "qor/string.h"

namespace qor::xml {
class Element;
}

namespace frond {

class Device;
struct LogFont;

// The largest length in pixels, either way: a number beyond it (or not finite) is
// clamped to it, so that no conversion to int is undefined.
constexpr int maxPixels = 1 << 20;
// The font size without a font-size anywhere, and the em base then.
constexpr int defaultFontPixels = 14;

// The pixels of a CSS length: the number at the start of the text (C rules in any
// locale; none gives 0), by its unit (pt, pc, mm, cm, in at the device's vertical dpi;
// em and ex of the base font size; anything else, a percentage included, as pixels),
// rounded to the nearest pixel, halves up. NaN gives 0. The em base is the nearest
// element from element up whose font-size is set and not inherited, converted against
// its parent; 14 without one.
int toPixels(Device& device, const qor::STRING& value, const qor::xml::Element* element);

// Puts the element's font into the device: face (31 characters at most; the last one
// stays when font-family is empty), pixel size (1 to 10,000; 14 without font-size),
// weight (700 for "bold" in any case, else 400), italic for italic and oblique,
// underline and line-through from the text decoration of the element and its
// ancestors, and the letter spacing as the character extra. With colours also the text
// colour (black unless color is one) and the background (opaque in background-color
// when that is a colour, else transparent).
void selectFont(Device& device, const qor::xml::Element* element, bool withColours);

// Whether selectFont keeps a font of the one description for the other: the same face,
// height, weight, slant and decoration.
bool sameFont(const LogFont& a, const LogFont& b);

// The element's line-height in pixels when set, else the selected font's pixel height
// times 1.2, rounded.
int getLineHeight(Device& device, const qor::xml::Element* element);

} // namespace frond
