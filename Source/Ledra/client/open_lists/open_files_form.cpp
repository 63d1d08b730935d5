#include "Source/Ledra/client/open_lists/open_files_form.h"

#include <QCheckBox>
#include <QTableView>

#include <iterator>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/repository/items/item_loader.h"

namespace {

using F = OpenListField;
constexpr OpenListField fields[] = {
    {"ID", F::integer, nullptr, 0},
    {"ParentID", F::integer, nullptr, 0},
    {"ReservedBy", F::integer, nullptr, 0},
    {"Name", F::text, "Name", 32},
    {"PATH", F::calculated, "Path", 56},
    {"ReservedOn", F::text, "ReservedOn", 16},
    {"Username", F::text, "Username", 16},
    {"ReservedFor", F::integer, nullptr, 0},
    {"TASK_PATH", F::calculated, "Reserved For", 56},
};
static_assert(std::size(fields) == TOpenFilesForm::fieldCount);

// Every item with a reserving user, whatever its kind; the outer join keeps the
// reservations of users that are gone.
constexpr OpenListStatement statement = {
    "select it.ID, it.ParentID, it.Name, it.ReservedBy, it.ReservedOn, it.ReservedFor, ut.Username from item_tree it "
    "left join user_tab ut on ut.id = it.ReservedBy where it.ReservedBy <> 0 ",
    "and it.ReservedBy = :actUser",
    "order by it.ParentID, it.name",
    nullptr,
    0,
};

} // namespace

TOpenFilesForm::TOpenFilesForm() : TOpenListForm("Open Files", "All OpenlFiles", fields, statement), CheckBoxAllFiles(boxAll)
{
    CheckBoxAllFiles->setObjectName(QStringLiteral("CheckBoxAllFiles"));
}

void TOpenFilesForm::QueryOpenFilesCalcFields(int row)
{
    setParentPath(row, PATH);
    const int32_t task = fieldValue(row, ReservedFor).toInt();
    setCalculated(row, TASK_PATH, task != 0 ? pathOf(task) : QString());
}

void TOpenFilesForm::DBGridDblClick()
{
    const int row = currentRow();
    if (row < 0 || DBGrid->currentIndex().column() != TASK_PATH)
        return TOpenListForm::DBGridDblClick();
    // loadItem of 0 is the virtual root, which has no parent.
    const int32_t task = fieldValue(row, ReservedFor).toInt();
    if (const ItemPointer item = loadItem(task))
        showInMainWindow(loadParent(*item).get(), task);
}

TOpenFilesForm& openFilesForm()
{
    return madeOnFirstUse<TOpenFilesForm>();
}
