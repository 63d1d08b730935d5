#pragma once
// The lists: UL, OL, DIR and MENU take LI items alone, DL its DT terms and DD
// descriptions; none of them takes text. The items hold text and inline content (DT) or
// block content as well (LI, DD), and lay out neither inline nor as blocks.

#include "qor/html/element_class.h"
#include "qor/html/html_base.h"
#include "qor/html/tag_lists.h"

namespace qor::html {

class BULLET_LIST : public ElementClass<BULLET_LIST, "UL", ListBase> {};
class NUMERIC_LIST : public ElementClass<NUMERIC_LIST, "OL", ListBase> {};
class DIRECTORY_LIST : public ElementClass<DIRECTORY_LIST, "DIR", ListBase> {};
class MENU_LIST : public ElementClass<MENU_LIST, "MENU", ListBase> {};
class LIST_ENTRY : public ElementClass<LIST_ENTRY, "LI", WithBlock, NonVisual> {};
class DEFINITION_LIST_TERM : public ElementClass<DEFINITION_LIST_TERM, "DT", NonVisual, WithInline> {};
class DEFINITION_LIST_DEF : public ElementClass<DEFINITION_LIST_DEF, "DD", NonVisual, WithBlock> {};

class DEFINITION_LIST : public ElementClass<DEFINITION_LIST, "DL", BlockElements, WithValue> {
public:
    TagList getChildTagList() const override { return definitionListTagList.data(); }
};

} // namespace qor::html
