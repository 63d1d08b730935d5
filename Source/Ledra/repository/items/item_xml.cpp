// An item with its subtree, down to a chosen depth, as an XML element tree: the form
// that the reports' stylesheets and the web-site export read, so the element and
// attribute names are fixed. Writing it out is the XML writer's business.


#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "qor/number_text.h"
#include "qor/xml/node.h"

using qor::STRING;

namespace {

constexpr const char* descriptionTag = "description";

// The kind name without its blanks: "Multi Language Doc" gives MultiLanguageDoc.
STRING elementName(const THE_ITEM& item)
{
    STRING name;
    for (const char* p = item.factory->getKindName(); *p; ++p)
        if (*p != ' ')
            name += *p;
    return name;
}

} // namespace

std::unique_ptr<qor::xml::Element> THE_ITEM::toXml(unsigned limit, unsigned depth)
{
    const ItemDateTexts dates; // the whole export's dates in one notation
    auto element = std::make_unique<qor::xml::Any>(elementName(*this));
    getXmlAttributes(*element);
    if (depth < limit) {
        if (!childrenLoaded)
            loadChildren(); // the children the user may see
        // The manual order, whatever the list is sorted by; that order is put back.
        const int shownOrder = sortColumn;
        if (sortColumn != ColumnKind::order) {
            sortColumn = ColumnKind::order;
            sortChildren();
        }
        const ItemList below = children;
        for (uint32_t i = 0; i < below.size(); ++i)
            element->addObject(below[i]->toXml(limit, depth + 1).release(), true);
        if (sortColumn != shownOrder) {
            sortColumn = shownOrder;
            sortChildren();
        }
    }
    return element;
}

void THE_ITEM::getXmlAttributes(qor::xml::Element& element)
{
    element.setStringAttribute("ID", qor::formatNumber(ID));
    element.setStringAttribute("name", getDisplayName());
    element.setStringAttribute("created", itemDateText(createdDate));
    element.setStringAttribute("modified", itemDateText(modifiedDate));
    element.setStringAttribute("reminder", qor::formatNumber(reminderDate));
    auto description = std::make_unique<qor::xml::Any>(descriptionTag);
    description->addObject(new qor::xml::CData(this->description), true);
    element.addObject(description.release(), true);
}
