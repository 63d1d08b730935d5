/*
 * Describes the test step list to the shared list window through a field table, a statement and
 * one calculated column, leaving the querying and showing to the base form.
 */
#include "Source/Ledra/client/open_lists/open_tests_form.h"

#include <QCheckBox>

#include <iterator>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/repository/items/item_kinds.h"

namespace {

using F = OpenListField;
constexpr OpenListField fields[] = {
    {"ID", F::integer, nullptr, 0},
    {"ParentID", F::integer, nullptr, 0},
    {"Assigned_To", F::integer, nullptr, 0},
    {"Name", F::text, "Name", 32},
    {"PATH", F::calculated, "Path", 72},
    {"Username", F::text, "Username", 16},
};
static_assert(std::size(fields) == TOpenTestsForm::fieldCount);

} // namespace

// The base is built before the members, so boxAll exists when CheckBoxAllTests copies its pointer;
// both name one box.
TOpenTestsForm::TOpenTestsForm()
    : TOpenListForm("Open Tests", "All Open Tests", fields, OpenListSql::openTests), CheckBoxAllTests(boxAll)
{
    CheckBoxAllTests->setObjectName(QStringLiteral("CheckBoxAllTests"));
}

void TOpenTestsForm::QueryOpenTestsCalcFields(int row) { setParentPath(row, PATH); }

TOpenTestsForm& openTestsForm()
{
    return madeOnFirstUse<TOpenTestsForm>();
}
