// The text run's style and tag, and the link's construction.

#include "qor/html/text_runs.h"

#include <algorithm>

#include "qor/html/attributes.h"
#include "qor/html/content_model.h"
#include "qor/number_text.h"
#include "qor/xml/node.h"

namespace qor::html {

// ---- HTML_TEXT ------------------------------------------------------------------------------

STRING HTML_TEXT::runStyle() const
{
    STRING style;
    if (italic)
        style += "font-style:italic;";
    if (underline)
        style += "text-decoration:underline;";
    if (bold)
        style += "font-weight:bold;";
    // Zero is the only size that writes nothing; a negative one passes this test and comes out as
    // 0%.
    if (size != 0) {
        style += "font-size:";
        // The clamp keeps the index inside the eight entries of the table: size 4 gives
        // "font-size:112%;", size 9 is read as 7 and gives 300%.
        style += formatNumber(fontSizePercents[std::clamp(size, 0, largestFontSize)]);
        style += "%;";
    }
    return style;
}

STRING HTML_TEXT::getTag() const
{
    // The HTML attribute text decides here whatever mode generate was given, so the choice between
    // SPAN and bare content is the same in every mode.
    return alwaysSpan || !getAttributes(xml::htmlOutput).isEmpty() ? STRING("SPAN") : STRING();
}

STRING HTML_TEXT::getAttributes(int mode) const { return commonAttributeText(mode, presentationalStyles, runStyle()); }

STRING HTML_TEXT::generate(int mode) const
{
    return getTag().isEmpty() ? getValue(mode) : WithInline::generate(mode);
}

xml::Element* HTML_TEXT::createNew() const
{
    auto* run = new HTML_TEXT();
    // The fields go through copyTypedFields, so a typed field added to the class has to be copied
    // there too or new runs lose it.
    copyTypedFields(*run);
    return run;
}

void HTML_TEXT::copyTypedFields(HtmlBase& target) const
{
    // A target of another type throws std::bad_cast here, before any field has changed.
    auto& copy = dynamic_cast<HTML_TEXT&>(target);
    copy.bold = bold;
    copy.underline = underline;
    copy.italic = italic;
    copy.size = size;
    copy.alwaysSpan = alwaysSpan;
}

// ---- ANCHOR -------------------------------------------------------------------------------

ANCHOR::ANCHOR(const char* href, const char* text, const char* target)
{
    if (href && *href)
        setStringAttribute("HREF", href);
    if (text && *text)
        addText(text, false);
    if (target && *target)
        setStringAttribute("TARGET", target);
}

bool ANCHOR::isValidChild(xml::Element* child) const { return anchorRule(*this, child); }

} // namespace qor::html
