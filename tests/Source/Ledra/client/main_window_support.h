#pragma once
// What the tests of the main window and its grid share: stand-in kinds that count the
// cells drawn, lay out five columns, record the imports of dropped files, and offer
// kinds to create beside the folder kinds; the create form answered by the test; fake actions of three groups whose results the tests script,
// and the popup's entries that lead to them (the client's own actions take part in the
// popups as they accept); a window that records the items shown through
// THE_ITEM::open; and a fixture with the repository of ItemRows, the scripted user and
// the application's title.

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Source/Ledra/client/core/action_base.h"
#include "Source/Ledra/forms/item_create_form.h"
#include "Source/Ledra/repository/items/item_columns.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_window.h"
#include "qor/vcl/qt_text.h"
#include "tests/support/item_rows.h"
#include "tests/support/scripted_user.h"
#include "tests/support/service_guards.h"
#include "tests/support/stand_in_kinds.h"

namespace main_window_test {

using qor_test::StandInItem;

// ---- Kinds ----

constexpr int fiveColumnsKind = 950;
constexpr int countingKind = 951;
constexpr int dropTargetKind = 952;
constexpr int workshopKind = 953; // where the creatable kinds may be created

// Five columns, two of them automatic: 300 pixels of fixed widths.
class FiveColumnsItem : public StandInItem {
public:
    using StandInItem::StandInItem;
    static constexpr ItemColumn columns[5] = {
        {"Order", ColumnKind::order}, {"Name", ColumnKind::name},       {"Modified", ColumnKind::modified},
        {"Ext", ColumnKind::extension}, {"Links", ColumnKind::links},
    };
    static constexpr int widths[5] = {100, 0, 150, 0, 50};
    const ItemColumn* getColumns() override { return columns; }
    int getColumnCount() override { return 5; }
    const int* getDefaultColumnWidths() override { return widths; }
};

// Counts the data cells it is asked to draw.
class CountingItem : public StandInItem {
public:
    using StandInItem::StandInItem;
    static inline int cellsDrawn = 0;
    qor::STRING drawCell(int column, int child, ItemCanvas& canvas, const CellRect& cell) override
    {
        ++cellsDrawn;
        return StandInItem::drawCell(column, child, canvas, cell);
    }
};

// Takes dropped files and records each import as "file <path>" or "folder <path>"; a
// path holding "fail" makes the import fail. Counts the readings of its children.
class DropTargetItem : public StandInItem {
public:
    using StandInItem::StandInItem;
    static inline std::vector<std::string> imports;
    static inline int childLoads = 0;
    bool acceptsDroppedFiles() override { return true; }
    ItemList& loadChildren() override
    {
        ++childLoads;
        return StandInItem::loadChildren();
    }
    void importFile(const qor::STRING& path) override { record("file ", path); }
    void importDirectory(const qor::STRING& path) override { record("folder ", path); }

private:
    static void record(const char* what, const qor::STRING& path)
    {
        const std::string text = path.getText();
        if (text.find("fail") != std::string::npos)
            throw std::runtime_error("Cannot import " + text);
        imports.push_back(what + text);
    }
};

// A kind created with the shared create form, only below a workshop.
class CreatableFactory : public FACTORY_SIMPLE_BASE {
public:
    CreatableFactory(int code, const char* name) : code(code), name(name) {}
    int getItemType() const override { return code; }
    bool acceptsParent(const THE_ITEM* parent) const override { return parent && parent->getKind() == workshopKind; }
    ItemPointer createItem(int32_t id) const override
    {
        return ItemPointer(new StandInItem(this, id, ItemKindFlags::movable | ItemKindFlags::copyable));
    }
    const char* getKindName() const override { return name; }

private:
    int code;
    const char* name;
};

// Their names in the order the combo must show them: bytes, unsigned, case kept.
inline const std::vector<std::string> creatableNames = {"Folder", "Task List", "alpha", "\xC3\x84rger"};

inline void registerKinds()
{
    using namespace ItemKindFlags;
    qor_test::registerStandInKinds();
    qor_test::standInKind<FiveColumnsItem>(fiveColumnsKind, "Five Columns", container | target);
    qor_test::standInKind<CountingItem>(countingKind, "Counting", container | target);
    qor_test::standInKind<DropTargetItem>(dropTargetKind, "Drop Target", container | target);
    qor_test::standInKind(workshopKind, "Workshop", container | target);
    static const CreatableFactory creatable[] = {
        {960, "alpha"}, {961, "Task List"}, {962, "\xC3\x84rger"}, {963, "Folder"}};
    (void)creatable;
}

// ---- The create form ----

// The shared item create form as a test answers it: as soon as it shows, what the
// caller set and the name it proposes are noted, the typed name (when one is given)
// replaces the proposal, and OK or Cancel ends it.
class ScriptedCreateForm : public TItemCreateForm {
public:

    bool answerOk = true;
    const char* typed = nullptr; // null: the proposal stands
    // Typed in turn over the name after each OK that left the form open; once they
    // run out, Cancel.
    std::vector<const char*> corrections;
    // Each showing: "<kind> below <parent id>, <proposal>", or "update" with an item;
    // after each OK that left the form open, "still open: " and the name field.
    std::vector<std::string> shown;

protected:
    void showEvent(QShowEvent* event) override
    {
        TItemCreateForm::showEvent(event);
        shown.push_back(theItem ? std::string("update")
                                : std::string(Tag ? Tag->getKindName() : "no kind") + " below " +
                                      std::to_string(theParent ? theParent->ID : 0) + ", " +
                                      EditName->text().toStdString());
        if (typed)
            EditName->setText(QString::fromUtf8(typed));
        QTimer::singleShot(0, this, [this] { answer(0); });
    }

private:
    void answer(std::size_t correction)
    {
        if (!answerOk)
            return ButtonCancel->click();
        ButtonOk->click();
        if (!isVisible())
            return;
        shown.push_back("still open: " + EditName->text().toStdString());
        if (correction == corrections.size())
            return ButtonCancel->click();
        EditName->setText(QString::fromUtf8(corrections[correction]));
        answer(correction + 1);
    }

public:

private:
    const ItemCreateFormInstaller installed{this};
};

// ---- Actions ----

// An action of a given group and label whose perform runs the test's script (nothing
// to do without one) and records the ids it performed on.
class FakeAction : public ACTION_BASE {
public:
    FakeAction(int group, const char* label) : group(group), label(label) {}
    int getGroup() const override { return group; }
    const char* getLabel() const override { return label; }
    uint8_t perform(ItemPointer item) override
    {
        performedOn.push_back(item ? item->ID : 0);
        return script ? script() : ActionResult::nothing;
    }

    std::function<uint8_t()> script;
    std::vector<int> performedOn;

private:
    int group;
    const char* label;
};

inline FakeAction versionsAction{ActionGroup::versions, "Versions..."};
inline FakeAction moveAction{ActionGroup::move, "Move..."};
inline FakeAction attributesAction{ActionGroup::properties, "Attributes..."};
inline FakeAction deleteAction{ActionGroup::move, "Delete"};

// The fakes' entries in the popup of every stored item outside the trash.
inline const std::vector<std::string> popupOfAnItem = {"Attributes...", "-", "Delete", "Move...", "-", "Versions..."};

// ---- The main window as the items see it ----

using RecordingWindow = qor_test::RecordingItemWindow;

// ---- The fixture ----

class MainWindowTest : public qor_test::ItemRows {
protected:
    void SetUp() override
    {
        ItemRows::SetUp();
        if (IsSkipped())
            return;
        registerKinds();
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Ledra Manager"));
        CountingItem::cellsDrawn = 0;
        DropTargetItem::imports.clear();
        for (FakeAction* action : {&versionsAction, &moveAction, &attributesAction, &deleteAction}) {
            action->script = nullptr;
            action->performedOn.clear();
        }
    }

    // A folder of the folder kind, stored.
    static ItemPointer realFolder(const char* name, int parent) { return store(ItemKind::folder, name, parent); }

    // The boxes shown, as "box: <text> [<caption>]".
    qor_test::ScriptedUser user;
};

inline std::string text(const QString& shown) { return shown.toStdString(); }
inline std::string text(const qor::STRING& shown) { return shown.getText(); }

// The fake action behind a popup entry (its tag indexes the collected list), or null.
inline FakeAction* fakeOf(const QAction* entry, const ActionList& collected)
{
    const int tag = entry->isSeparator() ? -1 : entry->data().toInt();
    return tag < 0 || tag >= static_cast<int>(collected.size()) ? nullptr
                                                                : dynamic_cast<FakeAction*>(collected[static_cast<uint32_t>(tag)]);
}

// The popup's entries of the fakes, "-" where a group of them ends and another begins.
inline std::vector<std::string> fakeEntries(const QMenu& popup, const ActionList& collected)
{
    std::vector<std::string> entries;
    bool groupEnded = false;
    for (const QAction* entry : popup.actions()) {
        if (entry->isSeparator()) {
            groupEnded = !entries.empty();
        } else if (fakeOf(entry, collected)) {
            if (groupEnded)
                entries.push_back("-");
            groupEnded = false;
            entries.push_back(text(entry->text()));
        }
    }
    return entries;
}

// The popup's entry of the fake of that label, or null.
inline QAction* fakeEntry(const QMenu& popup, const ActionList& collected, const char* label)
{
    for (QAction* entry : popup.actions())
        if (fakeOf(entry, collected) && text(entry->text()) == label)
            return entry;
    return nullptr;
}

} // namespace main_window_test
