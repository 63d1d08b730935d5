// An item with its subtree, down to a chosen depth, as an XML element tree: the form
// that the reports' stylesheets and the web-site export read, so the element and
// attribute names are fixed. Writing it out is the XML writer's business; the report
// hands the same calls to the XSLT engine's tree instead (writeXml).


#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "qor/number_text.h"
#include "qor/xml/element_sink.h"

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
    qor::xml::ElementTree tree;
    writeXml(tree, limit, depth);
    return tree.takeRoot();
}

void THE_ITEM::writeXml(qor::xml::ElementSink& out, unsigned limit, unsigned depth)
{
    const ItemDateTexts dates; // the whole export's dates in one notation
    out.openElement(elementName(*this));
    getXmlAttributes(out);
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
            below[i]->writeXml(out, limit, depth + 1);
        if (sortColumn != shownOrder) {
            sortColumn = shownOrder;
            sortChildren();
        }
    }
    out.closeElement();
}

void THE_ITEM::getXmlAttributes(qor::xml::ElementSink& element)
{
    element.attribute("ID", qor::formatNumber(ID));
    element.attribute("name", getDisplayName());
    element.attribute("created", itemDateText(createdDate));
    element.attribute("modified", itemDateText(modifiedDate));
    element.attribute("reminder", qor::formatNumber(reminderDate));
    element.openElement(descriptionTag);
    element.cdataSection(description);
    element.closeElement();
}
