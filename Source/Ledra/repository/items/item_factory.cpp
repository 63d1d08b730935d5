/*
 * Keeps the process-wide list of item-kind factories and turns a kind code into a name or a new
 * object. Each factory enters the list from its base constructor, and lookups by code then search
 * it. Creation from a dialog or as a copy runs through the factory's own createItem, then fills
 * in, places and saves the item.
 */
#include "Source/Ledra/repository/items/item_factory.h"

#include "Source/Ledra/repository/repository_services.h"
#include "qor/static_registry.h"

namespace {

qor::StaticRegistry<FactoryList>& registry()
{
    static qor::StaticRegistry<FactoryList> factories;
    return factories;
}

} // namespace

// The derived part does not exist yet here, so the kind code cannot be asked; findFactory asks it
// at lookup.
FACTORY_BASE::FACTORY_BASE() { registry().add(this); }

ItemCreateDialog* FACTORY_BASE::getCreateForm() const { return nullptr; }

ItemPointer FACTORY_BASE::createWithDialog(THE_ITEM*) const { return nullptr; }

ItemPointer FACTORY_BASE::createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const
{
    ItemPointer copy = createItem(0);
    if (!copy)
        return nullptr;
    copy->setName(newName.isEmpty() ? source.getDisplayName() : newName);
    copy->description = source.description;
    // Placed before save, so a parent that setParent refuses by throwing leaves nothing stored.
    copy->setParent(parent, false);
    copy->COPYID = source.ID;
    copy->save();
    return copy;
}

const FactoryList& factoryRegistry() { return registry().list(); }

const FACTORY_BASE* findFactory(int kind)
{
    return registry().find([kind](const FACTORY_BASE* factory) { return factory->getItemType() == kind; });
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
    // A virtual call: a kind that overrides getCreateForm gets its own dialog read here.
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

// Refuses a null parent too.
bool belowNothing(const THE_ITEM*) { return false; }
