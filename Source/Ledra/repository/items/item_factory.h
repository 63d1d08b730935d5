#pragma once
// The item-kind factories: one static object per kind, made by the static
// initialisation of the unit that defines the kind, whose constructor appends it to
// the one process-wide registry. Nothing else lists the kinds. The code stored in
// ITEM_TREE.ITEM_TYPE selects the factory that makes the object of a row. A kind's
// code, name, flags and parent rule are its row of the kind table (ItemKindRow), which
// its factory hands FACTORY_KIND.
//
// The registry is made on first use, so a factory built during the static
// initialisation of any library registers safely, whichever library starts first,
// and the lookups work there too. A library links its kind units so that the linker
// keeps them (an object library, or a whole archive): nothing names a factory, and a
// static library drops object files that nothing references.

#include <cstddef>
#include <cstdint>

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

// ---- The kind table ----

// Whether an item of a kind may lie below the parent.
using ParentRule = bool (*)(const THE_ITEM* parent);

// One row of the kind table: what a kind's factory answers without making an item.
// Each unit that defines kinds writes their rows as data, in the kind table's order.
struct ItemKindRow {
    int code;              // ItemKind, what ITEM_TYPE stores
    const char* name;      // the kind name shown to the user
    uint32_t flags;        // ItemKindFlags of every item of the kind
    ParentRule parentRule; // acceptsParent
};

// The parent rules that several kinds share; a kind with a rule of its own names a
// function beside its factory.
// Below nothing: the virtual root and the volume roots.
bool belowNothing(const THE_ITEM* parent);
// Below an item of the class or of a class derived from it.
template <class Parent>
bool belowClass(const THE_ITEM* parent)
{
    return dynamic_cast<const Parent*>(parent) != nullptr;
}
// Directly below an item of the kind code.
template <int kind>
bool belowKind(const THE_ITEM* parent)
{
    return parent && parent->getKind() == kind;
}

// The row of the code in a unit's table, found while compiling: a code the table has
// no row for does not compile.
template <std::size_t N>
consteval const ItemKindRow& kindRow(const ItemKindRow (&table)[N], int code)
{
    for (const ItemKindRow& row : table)
        if (row.code == code)
            return row;
    throw "the table has no row of the kind code";
}

// How createItem names a new object: the shared volume roots take the kind name, the
// personal ones the kind name, " of " and the logged-in user's name (setDefaultName).
enum class NewItemName { none, kindName, ofUser };

// The base of every kind's factory: code, kind name and parent rule come from the
// kind's row, and make builds an object with the row's flags. Base is FACTORY_BASE, or
// FACTORY_SIMPLE_BASE for the kinds made with the shared item create dialog. What a
// kind does beyond its row (its class, create dialog, copy) its factory overrides.
template <class Base = FACTORY_BASE>
class FACTORY_KIND : public Base {
public:
    explicit FACTORY_KIND(const ItemKindRow& row) : row(row) {}

    int getItemType() const override { return row.code; }
    bool acceptsParent(const THE_ITEM* parent) const override { return row.parentRule(parent); }
    const char* getKindName() const override { return row.name; }

protected:
    ~FACTORY_KIND() = default;

    // A new Item of the kind, with the item defaults and the row's flags.
    template <class Item>
    ItemPointer make(int32_t id, NewItemName naming = NewItemName::none) const
    {
        ItemPointer item(new Item(this, id, row.flags));
        if (naming == NewItemName::kindName)
            item->setName(row.name);
        else if (naming == NewItemName::ofUser)
            item->setDefaultName();
        return item;
    }

private:
    const ItemKindRow row;
};

// The base of the volume roots' kinds, which the program makes itself, never the
// user: their rows' parent rule is belowNothing.
class FACTORY_ROOT_FOLDER : public FACTORY_KIND<> {
public:
    explicit FACTORY_ROOT_FOLDER(const ItemKindRow& row) : FACTORY_KIND(row) {}

protected:
    ~FACTORY_ROOT_FOLDER() = default;
};
