#include "frond/viewer/style_units.h"

#include "frond/device.h"
#include "frond/viewer/keywords.h"
#include "qor/xml/css_value.h"
#include "qor/xml/node.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace frond {

namespace {

constexpr int maxFontPixels = 10000;

// strtod in the C locale, whatever locale the program runs under: "1.5" is one and a
// half also where the decimal mark is a comma.
double leadingNumber(const qor::STRING& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text.getText(), nullptr, cLocale);
}

int roundToPixels(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::floor(value + 0.5), -double{maxPixels}, double{maxPixels}));
}

// The font size that em and ex refer to, seen from element.
double emBase(Device& device, const qor::xml::Element* element)
{
    for (const qor::xml::Element* e = element; e; e = e->parent) {
        const qor::css::Value& size = e->getStyles()->fontSize;
        if (!size.text.isEmpty() && !size.inherited)
            return toPixels(device, size.text, e->parent);
    }
    return defaultFontPixels;
}

struct Unit {
    const char* ending;
    double perInch; // 0: a unit of the font size
};

} // namespace

bool sameFont(const LogFont& a, const LogFont& b)
{
    return a.height == b.height && a.weight == b.weight && a.italic == b.italic && a.underline == b.underline &&
           a.strikeOut == b.strikeOut && std::strcmp(a.faceName().getText(), b.faceName().getText()) == 0;
}

int toPixels(Device& device, const qor::STRING& value, const qor::xml::Element* element)
{
    // An unset length is 0 pixels; the layout asks for unset ones at every run.
    if (value.isEmpty())
        return 0;
    const double number = leadingNumber(value);
    // Pixels, the usual unit, end in none of the others.
    if (value.endsWith("px"))
        return roundToPixels(number);
    const double dpi = device.dpi();
    static const Unit units[] = {{"pt", 1.0 / 72}, {"pc", 1.0 / 6}, {"mm", 0.03937007874015748},
                                 {"cm", 0.3937007874015748}, {"in", 1.0}};
    for (const Unit& unit : units)
        if (value.endsWith(unit.ending))
            return roundToPixels(number * unit.perInch * dpi);
    if (value.endsWith("em"))
        return roundToPixels(number * emBase(device, element));
    if (value.endsWith("ex"))
        return roundToPixels(number * emBase(device, element) * 0.5);
    return roundToPixels(number);
}

void selectFont(Device& device, const qor::xml::Element* element, bool withColours)
{
    const qor::css::Styles& styles = *element->getStyles();
    const int decoration = element->getTextDecoration();
    Font& font = device.font();
    LogFont wanted = font.logFont();
    if (!styles.fontFamily.text.isEmpty())
        wanted.setFaceName(styles.fontFamily.text);
    const int pixels =
        styles.fontSize.text.isEmpty() ? defaultFontPixels : toPixels(device, styles.fontSize.text, element->parent);
    wanted.height = -std::clamp(pixels, 1, maxFontPixels);
    const qor::STRING& weight = styles.fontWeight.text;
    wanted.weight = weight.getLength() == 4 && weight.beginsWithI("bold") ? FW_BOLD : FW_NORMAL;
    wanted.underline = (decoration & qor::css::textDecorationUnderline) != 0;
    wanted.strikeOut = (decoration & qor::css::textDecorationLineThrough) != 0;
    wanted.italic = keywordIndex(styles.fontStyle.text, fontStyleKeywords) > 0;
    // The font the device has already is kept: a new handle of the same description
    // would only make the device look its metrics up again.
    if (!font.hasHandle() || font.pointSize != 0 || !sameFont(font.logFont(), wanted)) {
        font.useParentFont();
        font.logFont() = wanted;
        font.pointSize = 0;
        font.create();
    }
    device.setTextCharacterExtra(toPixels(device, styles.letterSpacing.text, element));
    if (!withColours)
        return;
    qor::css::Color colour;
    device.setTextColor(qor::css::parseColor(styles.color.text, colour) ? rgb(colour.red, colour.green, colour.blue)
                                                                       : rgb(0, 0, 0));
    if (qor::css::parseColor(styles.backgroundColor.text, colour)) {
        device.setBkMode(OPAQUE);
        device.setBkColor(rgb(colour.red, colour.green, colour.blue));
    } else {
        device.setBkMode(TRANSPARENT);
    }
}

int getLineHeight(Device& device, const qor::xml::Element* element)
{
    const qor::STRING& lineHeight = element->getStyles()->lineHeight.text;
    if (!lineHeight.isEmpty())
        return toPixels(device, lineHeight, element);
    return static_cast<int>(device.font().getPixelHeight() * 1.2 + 0.5);
}

} // namespace frond
