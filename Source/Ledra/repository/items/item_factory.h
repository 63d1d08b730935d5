#pragma once
// The item-kind factories: one static object per kind, made by the static
// initialisation of the unit that defines the kind, whose constructor appends it to
// the one process-wide registry. Nothing else lists the kinds. The code stored in
// ITEM_TREE.ITEM_TYPE selects the factory that makes the object of a row.
//
// The registry is made on first use, so a factory built during the static
// initialisation of any library registers safely, whichever library starts first,
// and the lookups work there too. A library links its kind units so that the linker
// keeps them (an object library, or a whole archive): nothing names a factory, and a
// static library drops object files that nothing references.

#include "Source/Ledra/repository/items/item.h"

// What a create dialog hands the factory once the user has confirmed it: the typed
// name and description. The item create form implements it.
class ItemCreateDialog {
public:
    virtual qor::STRING getName() const = 0;
    virtual qor::STRING getDescription() const = 0;

protected:
    ~ItemCreateDialog() = default;
};

class FACTORY_BASE {
public:
    // Registers the factory at the registry's end.
    FACTORY_BASE();
    FACTORY_BASE(const FACTORY_BASE&) = delete;
    FACTORY_BASE& operator=(const FACTORY_BASE&) = delete;

    // ---- Virtual operations ----
    // The kind code.
    virtual int getItemType() const = 0;
    // Whether an item of the kind may lie below the parent.
    virtual bool acceptsParent(const THE_ITEM* parent) const = 0;
    // A new object of the kind with the item defaults and the kind's flags; stores
    // nothing.
    virtual ItemPointer createItem(int32_t id) const = 0;
    // The kind name shown to the user.
    virtual const char* getKindName() const = 0;
    // The dialog that creates an item of the kind; null: the user cannot create it.
    virtual ItemCreateDialog* getCreateForm() const;
    // The new item made from the confirmed dialog, or null.
    virtual ItemPointer createWithDialog(THE_ITEM* parent) const;
    // A copy of the source below the parent under the new name (the source's display
    // name when empty), COPYID the source's ID, stored; null when createItem gives
    // none. Only name and description are copied here. The failures of setParent and
    // save; the copy is then not stored.
    virtual ItemPointer createCopy(THE_ITEM* parent, const THE_ITEM& source, const qor::STRING& newName) const;

protected:
    // Factories are static objects, never deleted through this class.
    ~FACTORY_BASE() = default;
};

// Every factory in construction order, made empty on first use (grow step 32); it
// owns none of them.
const FactoryList& factoryRegistry();

// The first registered factory of the kind code, or null.
const FACTORY_BASE* findFactory(int kind);
// Its kind name, or null.
const char* getKindName(int kind);
// A new object of the kind made by its factory's createItem, or null when no factory
// has the code.
ItemPointer createItemOfType(int kind, int32_t id);

// The kinds the user creates with the shared item create dialog.
class FACTORY_SIMPLE_BASE : public FACTORY_BASE {
public:
    // The shared item create dialog; null until the program installed it.
    ItemCreateDialog* getCreateForm() const override;
    // A new item named and described as the dialog says, placed below the parent
    // (setParent, no force) and stored. Null without a dialog; the failures of
    // setParent and save.
    ItemPointer createWithDialog(THE_ITEM* parent) const override;

protected:
    ~FACTORY_SIMPLE_BASE() = default;
};

// The program's shared item create dialog (made once at program start); returns the
// one it replaces.
ItemCreateDialog* setItemCreateForm(ItemCreateDialog* dialog);

// The kinds of volume roots, which the program makes itself, never the user.
class FACTORY_ROOT_FOLDER : public FACTORY_BASE {
public:
    // Always false.
    bool acceptsParent(const THE_ITEM* parent) const override;

protected:
    ~FACTORY_ROOT_FOLDER() = default;
};
