#pragma once
// The form of the uniform element classes: a class that is its tag and its bases, and
// perhaps attribute names of its own, and nothing else. It answers getTag with its tag
// and createNew with a new element made by its constructor without arguments; one with
// own names offers them before the common ones. A class is declared in one line:
//
//     class BOLD : public ElementClass<BOLD, "B", WithInline, InlineElements> {};

#include <cstddef>

#include "qor/array.h"
#include "qor/html/attributes.h"
#include "qor/html/html_base.h"
#include "qor/string.h"

namespace qor::html {

// Asks the constructor of a class that presets attributes (FORM, INPUT, LINK, SCRIPT)
// for the element without them: what the factory makes carries only what a page or a
// stylesheet gives it.
struct WithoutPresets {};
inline constexpr WithoutPresets withoutPresets{};

// A tag name as a template argument.
template <std::size_t N>
struct TagName {
    constexpr TagName(const char (&name)[N])  // NOLINT: implicit by design
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = name[i];
    }
    char text[N];
};

template <class Self, TagName tag, class... Bases>
class ElementClass : public Bases... {
public:
    ElementClass() = default;
    // A mixin's arguments (the text of WithPCData or WithInline) pass through.
    using Bases::Bases...;

    STRING getTag() const override { return STRING(tag.text); }
    xml::Element* createNew() const override { return new Self(); }
};

// ownNames: an array of names with static storage.
template <class Self, TagName tag, const auto& ownNames, class... Bases>
class ElementClassWithNames : public ElementClass<Self, tag, Bases...> {
public:
    using ElementClass<Self, tag, Bases...>::ElementClass;

    void getAvailableAttributes(ArrayOfStrings& names) const override
    {
        appendNames(names, ownNames);
        this->HtmlBase::getAvailableAttributes(names);
    }
};

} // namespace qor::html
