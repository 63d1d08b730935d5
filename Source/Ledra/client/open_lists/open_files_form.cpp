/*
 * Supplies the field table, the two calculated paths and the double click for the list of reserved
 * items. The base form runs the query and calls back for each row to have the paths filled; a
 * double click then reads the same row's hidden ids to find what to show.
 */
#include "Source/Ledra/client/open_lists/open_files_form.h"

#include <QCheckBox>
#include <QTableView>

#include <iterator>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/repository/items/item_loader.h"

namespace {

using F = OpenListField;
// The order must be that of the enum Field, whose values index this table.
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
// Catches a missing or extra row, but not two rows swapped.
static_assert(std::size(fields) == TOpenFilesForm::fieldCount);

} // namespace

TOpenFilesForm::TOpenFilesForm()
    : TOpenListForm("Open Files", "All OpenlFiles", fields, OpenListSql::openFiles), CheckBoxAllFiles(boxAll)
{
    CheckBoxAllFiles->setObjectName(QStringLiteral("CheckBoxAllFiles"));
}

void TOpenFilesForm::QueryOpenFilesCalcFields(int row)
{
    setParentPath(row, PATH);
    // A null ReservedFor reads as 0 too, and so gives an empty path.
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
    // A task that cannot be loaded ends the click here without a message.
    if (const ItemPointer item = loadItem(task))
        showInMainWindow(loadParent(*item).get(), task);
}

TOpenFilesForm& openFilesForm()
{
    return madeOnFirstUse<TOpenFilesForm>();
}
