// The base class, the mixins and the combining bases: their answers, exact clones and
// the adding of text.

#include "qor/html/html_base.h"

#include <memory>

#include "qor/html/attributes.h"
#include "qor/html/content_model.h"
#include "qor/html/line_break.h"
#include "qor/xml/writer.h"

namespace qor::html {

namespace {

// ASCII letters without case; attribute names are ASCII.
bool equalIgnoringCase(const char* a, const char* b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    // The loop ends when either name ends, so the names are equal only if both stand at their
    // terminator: "type" against "typed" compares the terminator with 'd' and fails.
    return *a == *b;
}

} // namespace

// ---- HtmlBase -----------------------------------------------------------------------------

xml::Element* HtmlBase::clone() const
{
    // The virtual createNew picks the concrete class. The smart pointer keeps the new element
    // until the end, so an exception on the way frees it; copy is a second view of the same object
    // and owns nothing.
    std::unique_ptr<xml::Element> made(createNew());
    auto* copy = dynamic_cast<HtmlBase*>(made.get());
    // What the constructor added goes: the copy holds the source's content alone.
    while (copy->getNumObjects() > 0)
        delete copy->removeObjectAt(copy->getNumObjects() - 1);
    // A FORM from createNew, for example, already holds "METHOD", which would otherwise show up in
    // the clone of a form that has none.
    while (copy->getNumAttributes() > 0)
        copy->deleteAttributeAt(copy->getNumAttributes() - 1);
    copyTypedFields(*copy);
    copyTo(copy);
    return made.release();
}

// Empty for classes whose content is attributes and children alone. clone calls it on every
// element, so a class that gains a typed field must override it, or the clone keeps whatever
// createNew put in that field.
void HtmlBase::copyTypedFields(HtmlBase&) const {}

void HtmlBase::getAvailableAttributes(ArrayOfStrings& names) const { appendNames(names, commonAttributeNames); }

STRING HtmlBase::getAttributes(int mode) const { return commonAttributeText(mode, presentationalStyles); }

// Works in two steps: first the complete style value is settled, then the attributes are written
// in order with that value put in for "style". The presentational attributes stay in the output
// beside the style built from them.
STRING HtmlBase::commonAttributeText(int mode, std::span<const StyleDeclaration> from, const STRING& ownStyle) const
{
    const uint32_t count = getNumAttributes();
    if (count == 0 && ownStyle.isEmpty())
        return STRING(); // most elements of a page: nothing to look up
    STRING style = getAttribute("style");
    // A stored style that is not empty wins outright: the declarations are then not merged into
    // it. Otherwise each attribute with a value adds one declaration; with the attribute "align"
    // holding "center" and, say, the leading text "text-align:", the style gains
    // "text-align:center;".
    if (style.isEmpty()) {
        for (const StyleDeclaration& declaration : from) {
            const STRING value = getAttribute(declaration.attribute);
            if (value.isEmpty())
                continue;
            style += declaration.before;
            style += value;
            style += ';';
        }
    }
    if (!ownStyle.isEmpty()) {
        // The separator keeps two declarations from running together: "color:red" and an own
        // "width:5px" become "color:red;width:5px". The test for empty comes first because there
        // is no last character to look at otherwise.
        if (!style.isEmpty() && style.charAt(style.getLength() - 1) != ';')
            style += ';';
        style += ownStyle;
    }

    STRING text;
    bool styleWritten = false;
    for (uint32_t i = 0; i < count; ++i) {
        const STRING name = getAttributeNameAt(i);
        STRING value = getAttributeValueAt(i);
        // Matches a stored style in any letter case, and only the first one. An empty stored style
        // is still written here, filled with the built value if there is one.
        if (!styleWritten && equalIgnoringCase(name.getText(), "style")) {
            value = style; // in the stored style's place and spelling
            styleWritten = true;
        }
        if (i > 0)
            text += ' ';
        text += xml::makeAttribute(name, value, mode);
    }
    // Reached without a stored "style" only; when nothing was built either, no style attribute
    // appears at all.
    if (!styleWritten && !style.isEmpty()) {
        // A class's own style is led by its blank even when nothing stands before it.
        if (!text.isEmpty() || !ownStyle.isEmpty())
            text += ' ';
        text += xml::makeAttribute("style", style, mode);
    }
    return text;
}

bool HtmlBase::isCaseSensitive() const { return false; }
bool HtmlBase::isVisible() const { return !(getStyles()->display.text == "none"); }

void HtmlBase::getAvailableElements(ArrayOfStrings& names) const { appendTagList(names, getChildTagList()); }

bool HtmlBase::isValidChild(xml::Element* child) const { return generalRule(*this, child); }

bool HtmlBase::isAvailableAttribute(const STRING& name) const
{
    if (name.compareText("xmlns") == 0 || name.beginsWith("xmlns:"))
        return true;
    ArrayOfStrings names;
    // A virtual call, so the class's own names are in the list as well as the common ones. The
    // list is built anew at every call.
    getAvailableAttributes(names);
    for (uint32_t i = 0; i < names.size(); ++i)
        if (equalIgnoringCase(name.getText(), names[i].getText()))
            return true;
    return false;
}

// ---- Content-model mixins -------------------------------------------------------------------

TagList SimpleTag::getChildTagList() const { return emptyTagList.data(); }
bool SimpleTag::isValidChild(xml::Element*) const { return false; }
bool SimpleTag::isSimpleTag() const { return true; }

bool WithValue::isSimpleTag() const { return false; }

WithPCData::WithPCData(const char* text)
{
    // Null and empty differ here: null adds no child, while an empty text adds one empty text
    // child.
    if (text)
        addText(text, false);
}

WithPCData::WithPCData(const STRING& text) { addUnforced(std::make_unique<xml::PCData>(text)); }

TagList WithPCData::getChildTagList() const { return emptyTagList.data(); }
bool WithPCData::isValidChild(xml::Element* child) const { return textRule(*this, child); }

// Takes the child over in either case. If addObject hands back another pointer, the child was
// refused and is destroyed when this function returns, so a caller must not keep a raw pointer to
// it.
void WithPCData::addUnforced(std::unique_ptr<xml::Element> child)
{
    // addObject owns what it appends: the child, or the text that stands for a refused
    // one, which then stays with the caller.
    if (addObject(child.get(), false) == child.get())
        child.release();
}

void WithPCData::addText(const char* text, bool splitLines)
{
    // Null is treated as an empty text, which unsplit still gives one empty child and split gives
    // none.
    if (!text)
        text = "";
    if (!splitLines) {
        addUnforced(std::make_unique<xml::PCData>(text));
        return;
    }
    // Collects the current line. "a\r\n\nb" gives the text "a", a BR, an empty text, a BR and the
    // text "b"; "a\n" gives "a" and a BR with nothing behind it.
    STRING line;
    for (const char* c = text; *c; ++c) {
        // Makes CR LF and a bare LF come out the same. A CR alone vanishes without ending the
        // line.
        if (*c == '\r')
            continue;
        if (*c == '\n') {
            addUnforced(std::make_unique<xml::PCData>(line));
            addUnforced(std::make_unique<LINE_BREAK>());
            line = STRING();
        } else {
            line += *c;
        }
    }
    if (!line.isEmpty())
        addUnforced(std::make_unique<xml::PCData>(line));
}

WithInline::WithInline(const char* text)
{
    // The base was constructed without the text and so added nothing, which leaves the text to be
    // added once, here, with line breaks. An empty text adds no child on this path.
    if (text)
        addText(text, true);
}

TagList WithInline::getChildTagList() const { return inlineTagList.data(); }

TagList WithBlock::getChildTagList() const { return blockTagList.data(); }

// ---- Display mixins -------------------------------------------------------------------

bool InlineElements::isInline() const { return true; }
bool InlineElements::isBlock() const { return false; }
bool BlockElements::isInline() const { return false; }
bool BlockElements::isBlock() const { return true; }
bool NonVisual::isInline() const { return false; }
bool NonVisual::isBlock() const { return false; }

// ---- Combining bases --------------------------------------------------------------------

TagList ListBase::getChildTagList() const { return listItemTagList.data(); }

TagList TABLE_PART::getChildTagList() const { return tableSectionTagList.data(); }

void TABLE_PART::getAvailableAttributes(ArrayOfStrings& names) const
{
    static constexpr const char* ownNames[] = {"align", "char", "charoff", "valign"};
    appendNames(names, ownNames);
    HtmlBase::getAvailableAttributes(names);
}

EMBEDED::EMBEDED(const char* code, const char* codebase, int32_t width, int32_t height)
    : code(code), codebase(codebase), width(width), height(height)
{
}

bool EMBEDED::isValidChild(xml::Element* child) const { return embeddedObjectRule(*this, child); }

STRING EMBEDED::getAttributes(int mode) const
{
    STRING text = HtmlBase::getAttributes(mode);
    if (!code.isEmpty())
        appendTypedFieldUnlessStored(*this, text, "code", code, mode);
    if (!codebase.isEmpty())
        appendTypedFieldUnlessStored(*this, text, "codebase", codebase, mode);
    // Zero means that no size was given, so neither a width nor a height of 0 is written from the
    // fields.
    if (width != 0)
        appendTypedFieldUnlessStored(*this, text, "width", width, mode);
    if (height != 0)
        appendTypedFieldUnlessStored(*this, text, "height", height, mode);
    if (!archive.isEmpty())
        appendTypedFieldUnlessStored(*this, text, "archive", archive, mode);
    return text;
}

// A derived class that overrides this for fields of its own has to call this version too, or the
// five fields here are left as createNew set them in the clone.
void EMBEDED::copyTypedFields(HtmlBase& target) const
{
    auto& copy = dynamic_cast<EMBEDED&>(target);
    copy.code = code;
    copy.codebase = codebase;
    copy.archive = archive;
    copy.width = width;
    copy.height = height;
}

} // namespace qor::html
