#pragma once
// The elements that describe a document or carry its scripts: META, BASE, LINK, STYLE,
// SCRIPT, NOSCRIPT and ISINDEX.
//
// A new LINK holds href (also empty), rel "stylesheet" and type "text/css", a new SCRIPT
// language "javascript", in this order; attributes set later (as a reader sets them) take
// their places when the name matches in any letter case. STYLE and SCRIPT hold raw text,
// which the writer never lets become markup (qor/xml/writer.h), and answer a vocabulary of
// their own without the common names.

#include <array>

#include "qor/array.h"
#include "qor/html/attributes.h"
#include "qor/html/element_class.h"
#include "qor/html/html_base.h"

namespace qor::html {

inline constexpr std::array<const char*, 4> metaNames = {"name", "content", "http-equiv", "scheme"};
inline constexpr std::array<const char*, 8> linkNames = {"charset", "href", "hreflang", "media",
                                                         "rel",     "rev",  "target",   "type"};
inline constexpr std::array<const char*, 7> scriptNames = {"charset", "defer", "event", "language",
                                                           "for",     "src",   "type"};
inline constexpr std::array<const char*, 5> styleNames = {"media", "title", "type", "dir", "lang"};

// SCRIPT and STYLE: text taken as it stands, and the element's own names alone.
template <class Self, TagName tag, const auto& ownNames, class... Bases>
class RawTextElement : public ElementClass<Self, tag, Bases...> {
public:
    bool isRawContent() const override { return true; }
    void getAvailableAttributes(ArrayOfStrings& names) const override { appendNames(names, ownNames); }
};

class META : public ElementClassWithNames<META, "META", metaNames, SimpleTag, NonVisual> {};

// The common names alone: "href" and "target" are not among them.
class BASE_TARGET : public ElementClass<BASE_TARGET, "BASE", SimpleTag, NonVisual> {};

class EXTERNAL_CSS : public ElementClassWithNames<EXTERNAL_CSS, "LINK", linkNames, SimpleTag, NonVisual> {
public:
    explicit EXTERNAL_CSS(const char* href = "");
    explicit EXTERNAL_CSS(WithoutPresets) {}
};

class CSS_STYLE : public RawTextElement<CSS_STYLE, "STYLE", styleNames, WithPCData, NonVisual> {};

class JAVA_SCRIPT : public RawTextElement<JAVA_SCRIPT, "SCRIPT", scriptNames, WithPCData, InlineElements> {
public:
    // "SRC" (in capitals) behind the language when a source that is not empty is given.
    explicit JAVA_SCRIPT(const char* src = nullptr);
    explicit JAVA_SCRIPT(WithoutPresets) {}
};

class NOSCRIPT : public ElementClass<NOSCRIPT, "NOSCRIPT", WithBlock, BlockElements> {};

class INDEX : public ElementClass<INDEX, "ISINDEX", SimpleTag, BlockElements> {};

} // namespace qor::html
