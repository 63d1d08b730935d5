/*
 * Declares one class per tag, each handing itself, its tag text and the same two bases to the
 * ElementClass template. The bodies are empty, so behaviour comes from that template and from
 * WithInline and InlineElements, and a change there reaches every class here. Which containers
 * list a tag is set apart from these classes, in the child tag lists, so adding a class does not
 * by itself make it a listed child.
 */
#pragma once
// The phrase and font-style elements: inline runs of text and inline elements that carry
// the common attributes alone. They differ in their tag and nothing else; STRIKE's tag is
// "S".

#include "qor/html/element_class.h"
#include "qor/html/html_base.h"

namespace qor::html {

class ABBREVIATION : public ElementClass<ABBREVIATION, "ABBR", WithInline, InlineElements> {};
class ACRONYM : public ElementClass<ACRONYM, "ACRONYM", WithInline, InlineElements> {};
class BOLD : public ElementClass<BOLD, "B", WithInline, InlineElements> {};
class DIRECTION : public ElementClass<DIRECTION, "BDO", WithInline, InlineElements> {};
class BIG : public ElementClass<BIG, "BIG", WithInline, InlineElements> {};
// "BLINK" stands in the inline and block tag lists but not in the button list.
class BLINK : public ElementClass<BLINK, "BLINK", WithInline, InlineElements> {};
class CITE : public ElementClass<CITE, "CITE", WithInline, InlineElements> {};
class SOURCE_CODE : public ElementClass<SOURCE_CODE, "CODE", WithInline, InlineElements> {};
class DEFINITION : public ElementClass<DEFINITION, "DFN", WithInline, InlineElements> {};
class EMPHASIS : public ElementClass<EMPHASIS, "EM", WithInline, InlineElements> {};
class ITALIC : public ElementClass<ITALIC, "I", WithInline, InlineElements> {};
class KEYBOARD : public ElementClass<KEYBOARD, "KBD", WithInline, InlineElements> {};
class QUOTE : public ElementClass<QUOTE, "Q", WithInline, InlineElements> {};
// The parser's endTagName turns an end tag "s" into "strike", so a change of this tag has to be
// matched there.
class STRIKE : public ElementClass<STRIKE, "S", WithInline, InlineElements> {};
class EXAMPLE : public ElementClass<EXAMPLE, "SAMP", WithInline, InlineElements> {};
class SMALL : public ElementClass<SMALL, "SMALL", WithInline, InlineElements> {};
class STRONG : public ElementClass<STRONG, "STRONG", WithInline, InlineElements> {};
class SUBSCRIPT : public ElementClass<SUBSCRIPT, "SUB", WithInline, InlineElements> {};
class SUPERSCRIPT : public ElementClass<SUPERSCRIPT, "SUP", WithInline, InlineElements> {};
class TYPE_WRITER : public ElementClass<TYPE_WRITER, "TT", WithInline, InlineElements> {};
// Like "BLINK", "U" is missing from the button list.
class UNDERLINE : public ElementClass<UNDERLINE, "U", WithInline, InlineElements> {};
class VARIABLE : public ElementClass<VARIABLE, "VAR", WithInline, InlineElements> {};

} // namespace qor::html
