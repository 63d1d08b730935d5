// The table elements' own answers: TABLE's and TD's typed fields.

#include "qor/html/tables.h"

#include <span>

#include "qor/html/attributes.h"

namespace qor::html {

namespace {

// A table's align places it; the cells' text keeps its own alignment.
constexpr std::array<StyleDeclaration, 4> tableStyles = {{
    {"bgcolor", "background-color:"},
    {"valign", " vertical-align:"},
    {"width", "  width:"},
    {"height", "  height:"},
}};

} // namespace

TABLE::TABLE(int32_t border, int32_t cellpadding) : border(border), cellpadding(cellpadding) {}

STRING TABLE::getTag() const { return "TABLE"; }

xml::Element* TABLE::createNew() const { return new TABLE(border, cellpadding); }

void TABLE::getAvailableAttributes(ArrayOfStrings& names) const
{
    // The table's own names come first, the common ones after them.
    appendNames(names, tableNames);
    HtmlBase::getAvailableAttributes(names);
}

STRING TABLE::getAttributes(int mode) const
{
    // Passes tableStyles to the common text instead of calling HtmlBase::getAttributes as
    // TABLE_FIELD does; that list has no entry for "align".
    STRING text = commonAttributeText(mode, tableStyles);
    // Zero means not set, while a negative number would still be written. TABLE(1, 0) adds a
    // border of 1 and no cellpadding.
    if (border != 0)
        appendTypedFieldUnlessStored(*this, text, "border", border, mode);
    if (cellpadding != 0)
        appendTypedFieldUnlessStored(*this, text, "cellpadding", cellpadding, mode);
    return text;
}

void TABLE::copyTypedFields(HtmlBase& target) const
{
    // A target that is no TABLE throws std::bad_cast here, before either field is changed.
    auto& copy = dynamic_cast<TABLE&>(target);
    copy.border = border;
    copy.cellpadding = cellpadding;
}

xml::Element* TABLE_FIELD::createNew() const
{
    // The cell starts with colspan 1 and nowrap false, then takes this cell's values; stored
    // attributes are not copied here.
    auto* cell = new TABLE_FIELD();
    cell->colspan = colspan;
    cell->nowrap = nowrap;
    return cell;
}

STRING TABLE_FIELD::getAttributes(int mode) const
{
    STRING text = HtmlBase::getAttributes(mode);
    // One column is the default and stays unwritten, as do zero and negative numbers; a colspan of
    // 3 is written.
    if (colspan > 1)
        appendTypedFieldUnlessStored(*this, text, "colspan", colspan, mode);
    // The flag is written with its own name as the value. When it is false, a stored "nowrap"
    // attribute is still part of the common text.
    if (nowrap)
        appendTypedFieldUnlessStored(*this, text, "nowrap", STRING("nowrap"), mode);
    return text;
}

void TABLE_FIELD::copyTypedFields(HtmlBase& target) const
{
    auto& copy = dynamic_cast<TABLE_FIELD&>(target);
    copy.colspan = colspan;
    copy.nowrap = nowrap;
}

} // namespace qor::html
