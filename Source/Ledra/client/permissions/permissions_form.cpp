/*
 * Edits an access-control list through a data set over a Qt table model, with a grid to choose the
 * row and check boxes for its bits. Each show builds a new model for the item that owns the list
 * and then opens the data set, whose scroll handler loads the boxes. A click puts the row into
 * edit, but the new bits stay in the boxes until the handler before the post writes them to the
 * field. Grid and data set follow each other's current row, and followingRow keeps that from going
 * round in circles.
 */
#include "Source/Ledra/client/permissions/permissions_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QShowEvent>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/permissions/lookup_delegate.h"
#include "Source/Ledra/client/permissions/permissions_statements.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/exception_box.h"
#include "qor/vcl/database.h"
#include "qor/vcl/models.h"
#include "qor/vcl/qt_text.h"

namespace {

constexpr const char* aclTableName = "i_acls"; // as PostgreSQL folds the name
constexpr const char* itemColumn = "ITEM_ID";
constexpr const char* userColumnName = "USER_ID";
constexpr const char* permissionsColumn = "PERMISSIONS";
constexpr const char* userColumnTitle = "User or Group";
// How far a box is moved right for each step of its indent, in pixels.
constexpr int indentStep = 20;
// The grid's width, for names of about 24 characters.
constexpr int gridWidth = 200;

} // namespace

TPermissionsForm::TPermissionsForm(QWidget* parent)
    : QDialog(parent), DBNavigator(new RecordNavigator), DBGrid1(new QTableView), TableACLs(new DataSet(this)),
      QueryAll(new QSqlQueryModel(this))
{
    setWindowTitle(QStringLiteral("Permissions"));
    // In PermissionBox order, like permissionBoxes and boxes(), so that one index finds the
    // caption, the bit and the member.
    std::array<QCheckBox**, PermissionBox::count> members = {
        &CheckBoxSeeContents, &CheckBoxModify,          &CheckBoxComplete,       &CheckBoxMove,   &CheckBoxAddVersions,
        &CheckBoxAddItems,    &CheckBoxEditPermissions, &CheckBoxDeleteVersions, &CheckBoxDelete,
    };
    auto* column = new QVBoxLayout;
    for (int box = 0; box < PermissionBox::count; ++box) {
        const PermissionBoxInfo& info = permissionBoxes[box];
        QCheckBox* made = *members[box] = new QCheckBox(QString::fromLatin1(info.caption));
        auto* row = new QHBoxLayout;
        // Complete has indent 2 and so starts 40 pixels in, below Modify at 20.
        row->addSpacing(indentStep * info.indent);
        row->addWidget(made);
        row->addStretch();
        column->addLayout(row);
        // The clicked signal comes from the user's click and not from setChecked, so showStates
        // can set the boxes without coming back into PermClicked.
        connect(made, &QCheckBox::clicked, this, [this, made] { showingFailure([&] { PermClicked(made); }); });
    }
    column->addStretch();

    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setMinimumWidth(gridWidth);
    TableACLs->bindGrid(DBGrid1);
    userColumn = new LookupDelegate(*TableACLs, userColumnName, *QueryAll, DBGrid1);
    DBNavigator->setDataSet(TableACLs);

    auto* body = new QHBoxLayout;
    body->addWidget(DBGrid1, 1);
    body->addLayout(column);
    auto* whole = new QVBoxLayout(this);
    whole->addWidget(DBNavigator);
    whole->addLayout(body);

    TableACLs->afterInsert = [this] { TableACLsAfterInsert(); };
    TableACLs->beforePost = [this] { TableACLsBeforePost(); };
    TableACLs->afterScroll = [this] { TableACLsAfterScroll(); };
}

TPermissionsForm::~TPermissionsForm()
{
    // The data set is closed while its model still exists. The model was made without a parent, so
    // it has to be deleted here.
    TableACLs->close();
    delete aclTable;
}

std::array<QCheckBox*, PermissionBox::count> TPermissionsForm::boxes() const
{
    return {CheckBoxSeeContents, CheckBoxModify,          CheckBoxComplete,       CheckBoxMove,   CheckBoxAddVersions,
            CheckBoxAddItems,    CheckBoxEditPermissions, CheckBoxDeleteVersions, CheckBoxDelete};
}

void TPermissionsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored. Running FormShow for it would close the data set under a row still being edited.
    if (event->spontaneous())
        return;
    showingFailure([this] { FormShow(); });
    centreOnMainWindow(*this);
}

void TPermissionsForm::done(int result)
{
    // Escape and the window's close button also arrive here, through reject. The pending row must
    // be posted before FormClose closes the table and lets go of the item.
    if (!FormCloseQuery())
        return;
    FormClose();
    QDialog::done(result);
}

void TPermissionsForm::FormShow()
{
    // Everything starts locked, so the dialog stays read-only when there is no item or when a step
    // below throws.
    TableACLs->close();
    for (QCheckBox* box : boxes())
        box->setEnabled(false);
    TableACLs->setReadOnly(true);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (!theItem)
        return;

    int32_t rights = theItem->loadPermissions();
    setWindowTitle(QStringLiteral("Permissions for ") + qor::vcl::toQString(theItem->getDisplayName()));
    // Item 12 with PERMISSION_ID 7 shows the rows of item 7 and loses the right to edit them; with
    // 0 or 12 it shows its own rows.
    int32_t owner = theItem->PERMISSION_ID;
    // A list taken from another item is edited there, not here.
    if (owner != 0 && owner != theItem->ID)
        rights &= ~ItemPermission::editPermissions;
    else
        owner = theItem->ID;

    qor::vcl::fillQueryModel(*QueryAll, TLedraDataModule::databaseName, PermissionsSql::allUsers);
    // A model of this show's connection; the last show's goes with its selection.
    QSqlTableModel* previous = aclTable;
    aclTable = new QSqlTableModel(nullptr, qor::vcl::threadConnection(TLedraDataModule::databaseName));
    aclTable->setTable(QString::fromLatin1(aclTableName));
    // Changes stay in the model until they are submitted as a whole, so a row with several changed
    // fields can still be cancelled.
    aclTable->setEditStrategy(QSqlTableModel::OnManualSubmit);
    aclTable->setFilter(QStringLiteral("%1=%2").arg(QLatin1String(itemColumn)).arg(owner));
    // The order of the table's key, as a table shows its rows on either engine.
    aclTable->setSort(aclTable->fieldIndex(QString::fromLatin1(userColumnName)), Qt::AscendingOrder);
    TableACLs->setTable(aclTable);
    // setModel gives the grid a new selection model and does not delete the old one, so the old
    // one is fetched first. The previous table model goes only after the data set and the grid
    // have both been moved to the new one; on the first show it is null, which delete accepts.
    QItemSelectionModel* previousSelection = DBGrid1->selectionModel();
    DBGrid1->setModel(aclTable);
    delete previousSelection;
    delete previous;
    const int userIndex = aclTable->fieldIndex(QString::fromLatin1(userColumnName));
    for (int c = 0; c < aclTable->columnCount(); ++c)
        DBGrid1->setColumnHidden(c, c != userIndex);
    aclTable->setHeaderData(userIndex, Qt::Horizontal, QString::fromLatin1(userColumnTitle));
    DBGrid1->setItemDelegateForColumn(userIndex, userColumn);
    // The selection model is new at each show, so the connection is made again each time; the
    // earlier one ended with the selection model deleted above.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { rowChosen(current.row()); });

    const bool editable = (rights & ItemPermission::editPermissions) != 0;
    const uint32_t kind = theItem->kindFlags;
    // Boxes that do not fit the item's kind stay disabled even when the list is editable: an item
    // that is only versioned gets Add Version and Delete Version, but neither Add Items nor
    // Complete. Disabling stops clicks only; the rules can still tick such a box, as Delete does
    // with Delete Version.
    CheckBoxAddItems->setEnabled(editable && (kind & ItemKindFlags::container));
    const bool versioned = editable && (kind & (ItemKindFlags::container | ItemKindFlags::versioned));
    CheckBoxAddVersions->setEnabled(versioned);
    CheckBoxDeleteVersions->setEnabled(versioned);
    CheckBoxComplete->setEnabled(editable && (kind & (ItemKindFlags::container | ItemKindFlags::completable)));
    for (QCheckBox* box : {CheckBoxSeeContents, CheckBoxModify, CheckBoxEditPermissions, CheckBoxMove, CheckBoxDelete})
        box->setEnabled(editable);
    TableACLs->setReadOnly(!editable);
    DBGrid1->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
    // Opened last, because the scroll handler works on the model and the grid set up above.
    TableACLs->open();
}

PermissionStates TPermissionsForm::shownStates() const
{
    PermissionStates states{};
    const auto all = boxes();
    for (int box = 0; box < PermissionBox::count; ++box)
        states[box] = all[box]->isChecked();
    return states;
}

void TPermissionsForm::showStates(const PermissionStates& states)
{
    const auto all = boxes();
    for (int box = 0; box < PermissionBox::count; ++box)
        all[box]->setChecked(states[box]);
}

// The bits are applied as differences from the boxes of the row shown before. A null PERMISSIONS
// reads as 0, which clears them.
void TPermissionsForm::TableACLsAfterScroll()
{
    // Only the boxes change: the row is not put into edit, so showing it never
    // rewrites it.
    showStates(statesOfBits(shownStates(), TableACLs->field(permissionsColumn).toInt()));
    followRow();
}

void TPermissionsForm::PermClicked(QCheckBox* sender)
{
    if (TableACLs->isReadOnly())
        return;
    // A row already in edit or being inserted keeps its state, so several clicks belong to one
    // edit and are posted or cancelled together.
    if (TableACLs->state() == DataSet::browsing)
        TableACLs->edit();
    const auto all = boxes();
    // Qt has already switched the sender when the signal arrives, so its present state is the one
    // the user asked for. Ticking Complete on an empty row thus ticks Modify and See Contents as
    // well.
    for (int box = 0; box < PermissionBox::count; ++box)
        if (all[box] == sender)
            showStates(clickPermission(shownStates(), box, sender->isChecked()));
}

// The field is rebuilt from the boxes alone, so a need that statesOfBits ticked for display is
// stored once the row is edited and posted.
void TPermissionsForm::TableACLsBeforePost() { TableACLs->setField(permissionsColumn, bitsOfStates(shownStates())); }

void TPermissionsForm::TableACLsAfterInsert()
{
    // Rows can be added only when the item owns its list, so its own id also matches the filter of
    // the model. USER_ID is left for the user to pick in the grid.
    TableACLs->setField(itemColumn, theItem ? theItem->ID : 0);
    TableACLs->setField(permissionsColumn, 0);
}

bool TPermissionsForm::FormCloseQuery()
{
    const DataSet::State state = TableACLs->state();
    if (state != DataSet::editing && state != DataSet::inserting)
        return true;
    // The failure is shown here and becomes false, so done returns before FormClose and the row
    // stays open for correction.
    try {
        TableACLs->post();
    } catch (...) {
        frond::showFailure(std::current_exception());
        return false;
    }
    return true;
}

void TPermissionsForm::FormClose()
{
    // Any pending row has been posted by now, so the permissions are loaded again after the last
    // change to the list. theItem is dropped last because that call needs it; the model itself
    // stays until the next show or the destructor.
    TableACLs->close();
    QueryAll->clear();
    if (theItem)
        theItem->loadPermissions();
    theItem = nullptr;
}

void TPermissionsForm::followRow()
{
    if (!aclTable || followingRow)
        return;
    // setCurrentIndex reports a row change, which calls rowChosen; the flag makes that call return
    // at once instead of moving the data set again.
    followingRow = true;
    const int row = TableACLs->row();
    if (row >= 0)
        DBGrid1->setCurrentIndex(aclTable->index(row, aclTable->fieldIndex(QString::fromLatin1(userColumnName))));
    else
        DBGrid1->clearSelection();
    followingRow = false;
}

void TPermissionsForm::rowChosen(int row)
{
    // A negative row means that the grid has no current row, and an equal one that the data set is
    // already there.
    if (followingRow || row < 0 || row == TableACLs->row())
        return;
    // From row 2, a click on row 5 moves the data set to 5, whose scroll handler loads the boxes.
    // If the move throws, the failure is shown and the grid is set to whatever row the data set is
    // on.
    showingFailure([&] { TableACLs->moveTo(row); });
    followRow(); // back on the row left when its post failed
}

TPermissionsForm& permissionsForm()
{
    return madeOnFirstUse<TPermissionsForm>();
}
