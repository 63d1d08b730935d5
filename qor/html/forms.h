#pragma once
// The form elements. A FORM built directly presets where and how it submits, an INPUT
// its type, an OPTION its one text child; elements made from a tag by the factory and
// clones carry none of that. OPTION and TEXTAREA write typed fields behind the stored
// attributes unless an attribute of the same name is stored.

#include <array>
#include <cstdint>

#include "qor/array.h"
#include "qor/html/element_class.h"
#include "qor/html/html_base.h"
#include "qor/html/tag_lists.h"
#include "qor/string.h"

namespace qor::html {

inline constexpr std::array<const char*, 9> formNames = {"action", "accept",   "accept-charset", "enctype", "method",
                                                         "name",   "onreset", "onsubmit",       "target"};
inline constexpr std::array<const char*, 20> inputNames = {
    "accept",   "accesskey", "align",  "alt",      "checked",  "disabled", "ismap",    "maxlength", "name",   "onblur",
    "onchange", "onfocus",   "onselect", "readonly", "size",   "src",      "tabindex", "type",      "usemap", "value"};
inline constexpr std::array<const char*, 8> selectNames = {"disabled", "multiple", "name", "onblur",
                                                           "onchange", "onfocus",  "size", "tabindex"};
inline constexpr std::array<const char*, 4> optionNames = {"disabled", "label", "selected", "value"};
inline constexpr std::array<const char*, 11> textareaNames = {"accesskey", "cols",     "disabled", "name",
                                                              "onblur",    "onchange", "onfocus",  "onselect",
                                                              "readonly",  "rows",     "tabindex"};

// "ACTION" from the environment's "SCRIPT_NAME" when it is set (also empty), then
// "METHOD" "POST"; the variable is read at every construction.
class FORM : public ElementClassWithNames<FORM, "FORM", formNames, WithBlock, BlockElements> {
public:
    FORM();
    explicit FORM(WithoutPresets) {}
    bool isValidChild(xml::Element* child) const override; // the form rule
};

class FIELDSET : public ElementClass<FIELDSET, "FIELDSET", WithBlock, BlockElements> {
public:
    bool isValidChild(xml::Element* child) const override; // the fieldset rule
};

class LEGEND : public ElementClass<LEGEND, "LEGEND", WithBlock, NonVisual> {};
class LABEL : public ElementClass<LABEL, "LABEL", WithInline, InlineElements> {};

class INPUT_FIELD : public ElementClassWithNames<INPUT_FIELD, "INPUT", inputNames, SimpleTag, InlineElements> {
public:
    // "type" "button" first; a value that is not empty as "value", else no "value".
    explicit INPUT_FIELD(const char* value = nullptr);
    explicit INPUT_FIELD(WithoutPresets) {}

    // "type" from the code: 0 button, 1 submit, 2 reset, 3 text, 4 password, 5 checkbox,
    // 6 radio, 7 hidden; any other code gives "button".
    void setType(uint32_t code);
};

class SELECT : public ElementClassWithNames<SELECT, "SELECT", selectNames, InlineElements, WithPCData> {
public:
    TagList getChildTagList() const override { return selectTagList.data(); }
};

class SELECT_OPTION : public WithPCData, public NonVisual {
public:
    // One text child, also an empty one: the display text, else the value, in its own
    // character set.
    explicit SELECT_OPTION(const STRING& value = STRING(), const STRING& text = STRING(), bool selected = false);

    STRING getTag() const override;
    xml::Element* createNew() const override; // the value and the flag; the value as its text
    void getAvailableAttributes(ArrayOfStrings& names) const override;
    // The common text, then value when not empty, then selected when set.
    STRING getAttributes(int mode) const override;

    STRING value;
    bool selected;

protected:
    void copyTypedFields(HtmlBase& target) const override;
};

class TEXTAREA : public ElementClassWithNames<TEXTAREA, "TEXTAREA", textareaNames, WithPCData, InlineElements> {
public:
    xml::Element* createNew() const override; // with this area's cols and rows
    // The common text, then cols when not 0, then rows when not 0.
    STRING getAttributes(int mode) const override;

    int32_t cols = 0;
    int32_t rows = 0;

protected:
    void copyTypedFields(HtmlBase& target) const override;
};

class BUTTON : public ElementClass<BUTTON, "BUTTON", WithBlock, InlineElements> {
public:
    TagList getChildTagList() const override { return buttonTagList.data(); }
};

} // namespace qor::html
