#include "Source/Ledra/repository/items/item_factory.h"

#include "Source/Ledra/repository/repository_services.h"

namespace {

FactoryList& registry()
{
    static FactoryList factories = [] {
        FactoryList empty;
        empty.setGrowthStep(32);
        return empty;
    }();
    return factories;
}

} // namespace

FACTORY_BASE::FACTORY_BASE()
{
    FactoryList& factories = registry();
    factories.elementAt(factories.size()) = this;
}

ItemCreateDialog* FACTORY_BASE::getCreateForm() const { return nullptr; }

ItemPointer FACTORY_BASE::createWithDialog(THE_ITEM*) const { return nullptr; }

ItemPointer FACTORY_BASE::createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const
{
    ItemPointer copy = createItem(0);
    if (!copy)
        return nullptr;
    copy->setName(newName.isEmpty() ? source.getDisplayName() : newName);
    copy->description = source.description;
    copy->setParent(parent, false);
    copy->COPYID = source.ID;
    copy->save();
    return copy;
}

const FactoryList& factoryRegistry() { return registry(); }

const FACTORY_BASE* findFactory(int kind)
{
    const FactoryList& factories = registry();
    for (uint32_t i = 0; i < factories.size(); ++i)
        if (factories[i]->getItemType() == kind)
            return factories[i];
    return nullptr;
}

const char* getKindName(int kind)
{
    const FACTORY_BASE* factory = findFactory(kind);
    return factory ? factory->getKindName() : nullptr;
}

ItemPointer createItemOfType(int kind, int32_t id)
{
    const FACTORY_BASE* factory = findFactory(kind);
    return factory ? factory->createItem(id) : nullptr;
}

ItemCreateDialog* FACTORY_SIMPLE_BASE::getCreateForm() const { return services::itemCreateForm().get(); }

ItemPointer FACTORY_SIMPLE_BASE::createWithDialog(THE_ITEM* parent) const
{
    const ItemCreateDialog* dialog = getCreateForm();
    if (!dialog)
        return nullptr;
    ItemPointer item = createItem(0);
    if (!item)
        return nullptr;
    const qor::STRING description = dialog->getDescription();
    item->setName(dialog->getName());
    item->description = description;
    item->setParent(parent, false);
    item->save();
    return item;
}

ItemCreateDialog* setItemCreateForm(ItemCreateDialog* dialog) { return services::itemCreateForm().install(dialog); }

bool belowNothing(const THE_ITEM*) { return false; }
