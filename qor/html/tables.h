#pragma once
// The table elements: TABLE with its caption, column groups, columns, row groups, rows
// and cells. A TABLE and a TD carry typed fields that their attribute text writes behind
// the stored attributes, unless an attribute of the same name is stored: the stored one
// stands, so a page read and written keeps its values. A parsed TD's "colspan" stays an
// attribute and leaves the field alone.

#include <array>
#include <cstdint>

#include "qor/array.h"
#include "qor/html/element_class.h"
#include "qor/html/html_base.h"
#include "qor/html/tag_lists.h"
#include "qor/string.h"

namespace qor::html {

inline constexpr std::array<const char*, 9> tableNames = {"align",       "border", "bgcolor", "cellpadding", "cellspacing",
                                                          "frame",       "rules",  "summary", "width"};
inline constexpr std::array<const char*, 1> captionNames = {"align"};
inline constexpr std::array<const char*, 6> columnNames = {"align", "char", "charoff", "span", "valign", "width"};
inline constexpr std::array<const char*, 5> rowNames = {"align", "bgcolor", "char", "charoff", "valign"};
inline constexpr std::array<const char*, 14> cellNames = {"abbr",    "align",  "axis",    "bgcolor", "char",
                                                          "charoff", "colspan", "headers", "height", "nowrap",
                                                          "rowspan", "scope",  "valign",  "width"};

class TABLE : public BlockElements, public WithValue {
public:
    explicit TABLE(int32_t border = 0, int32_t cellpadding = 0);

    STRING getTag() const override;
    xml::Element* createNew() const override; // with this table's border and cellpadding
    void getAvailableAttributes(ArrayOfStrings& names) const override;
    // The common text, but "align" places the table and builds no "text-align"; then
    // border when not 0, cellpadding when not 0.
    STRING getAttributes(int mode) const override;
    TagList getChildTagList() const override { return tableTagList.data(); }

    int32_t border;
    int32_t cellpadding;

protected:
    void copyTypedFields(HtmlBase& target) const override;
};

class TABLE_HEAD : public ElementClass<TABLE_HEAD, "THEAD", TABLE_PART> {};
class TABLE_BODY : public ElementClass<TABLE_BODY, "TBODY", TABLE_PART> {};
class TABLE_FOOT : public ElementClass<TABLE_FOOT, "TFOOT", TABLE_PART> {};
class TABLE_CAPTION : public ElementClassWithNames<TABLE_CAPTION, "CAPTION", captionNames, NonVisual, WithInline> {};
class TABLE_COLGROUP : public ElementClassWithNames<TABLE_COLGROUP, "COLGROUP", columnNames, WithValue, NonVisual> {
public:
    TagList getChildTagList() const override { return columnGroupTagList.data(); }
};
class TABLE_COL : public ElementClassWithNames<TABLE_COL, "COL", columnNames, SimpleTag, NonVisual> {};
class TABLE_RECORD : public ElementClassWithNames<TABLE_RECORD, "TR", rowNames, NonVisual, WithValue> {
public:
    TagList getChildTagList() const override { return tableRowTagList.data(); }
};
// A header cell: the data cell's names, no typed fields.
class TABLE_HEADER_FIELD : public ElementClassWithNames<TABLE_HEADER_FIELD, "TH", cellNames, WithBlock, NonVisual> {};

class TABLE_FIELD : public ElementClassWithNames<TABLE_FIELD, "TD", cellNames, WithBlock, NonVisual> {
public:
    xml::Element* createNew() const override; // with this cell's colspan and nowrap
    // The common text, then colspan when above 1, then nowrap when set.
    STRING getAttributes(int mode) const override;

    int32_t colspan = 1;
    bool nowrap = false;

protected:
    void copyTypedFields(HtmlBase& target) const override;
};

} // namespace qor::html
