/*
 * Shows folder bindings in a grid over an item model that ReloadQuery empties and refills from the
 * database. Showing the window, the refresh button, the box and a completed delete all end in
 * ReloadQuery, while hiding only empties the model. Hidden columns carry the ids that the delete
 * reads back from the current row, so the Field values must match the model's columns. The user's
 * permissions are looked at anew in each reload and decide whether the list may cover all users.
 */
#include "Source/Ledra/forms/local_dirs_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "Source/Ledra/forms/local_dirs_statements.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_path_cache.h"
#include "Source/Ledra/repository/repository_database.h"
#include "frond/wait_cursor.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

using qor::vcl::toQString;
using Field = TLocalDirsForm::Field;

namespace {

// The shown fields: label and display width in characters.
struct ShownField {
    // Serves directly as the column number in both the model and the grid.
    Field field;
    const char* label;
    int displayWidth;
};
constexpr ShownField shownFields[] = {
    {Field::PATH, "Ledra Path", 45},
    {Field::SHORT_PATH, "Local Path", 45},
    {Field::MACHINE, "Client Machine", 16},
    {Field::USERNAME, "Username", 16},
};

} // namespace

// Only the model is given its parent here; the layouts below adopt the widgets, which ties their
// lifetime to the window.
TLocalDirsForm::TLocalDirsForm()
    : QueryLocalDirs(new QStandardItemModel(0, fieldCount, this)), DBGrid1(new QTableView), Panel1(new QWidget),
      DBNavigator1(new GridNavigator), SpeedButton(new QToolButton), SpeedButtonDelete(new QToolButton),
      CheckBoxAllDirectories(new QCheckBox(QStringLiteral("All Directories")))
{
    setWindowTitle(QStringLiteral("Local Directories"));
    FormCreate();

    SpeedButton->setText(QString::fromUtf8("\xE2\x9F\xB3"));
    SpeedButton->setToolTip(QStringLiteral("Refresh"));
    SpeedButtonDelete->setText(QString::fromUtf8("\xE2\x9C\x95"));
    SpeedButtonDelete->setToolTip(QStringLiteral("Delete"));
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(DBNavigator1);
    panel->addWidget(SpeedButton);
    panel->addWidget(SpeedButtonDelete);
    panel->addWidget(CheckBoxAllDirectories);
    panel->addStretch();

    for (const ShownField& shown : shownFields)
        QueryLocalDirs->setHeaderData(shown.field, Qt::Horizontal, QString::fromLatin1(shown.label));
    DBGrid1->setModel(QueryLocalDirs);
    // Hides columns 4 to 8, from ID to USER_ID. A new visible field therefore belongs before ID, a
    // hidden one between ID and fieldCount.
    for (int field = Field::ID; field < Field::fieldCount; ++field)
        DBGrid1->setColumnHidden(field, true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setWordWrap(false);
    DBNavigator1->setView(DBGrid1);
    // With an average character of 7 pixels the columns get 315, 315, 112 and 112 pixels, 854
    // together, unless a title needs more.
    const int characterWidth = DBGrid1->fontMetrics().averageCharWidth();
    int gridWidth = DBGrid1->verticalHeader()->sizeHint().width() + 4 * characterWidth;
    for (const ShownField& shown : shownFields) {
        // Never narrower than its title.
        const int width =
            std::max(shown.displayWidth * characterWidth, DBGrid1->horizontalHeader()->sectionSizeHint(shown.field));
        DBGrid1->setColumnWidth(shown.field, width);
        gridWidth += width;
    }

    auto* whole = new QVBoxLayout(this);
    whole->addWidget(Panel1);
    whole->addWidget(DBGrid1, 1);
    resize(gridWidth + whole->contentsMargins().left() + whole->contentsMargins().right(), 300);

    connect(SpeedButton, &QToolButton::clicked, this, [this] { showingFailure([this] { ReloadQuery(); }); });
    // clicked comes from the user's action only, not from setChecked, so the unticking inside
    // ReloadQuery does not start a second reload.
    connect(CheckBoxAllDirectories, &QCheckBox::clicked, this,
            [this] { showingFailure([this] { ReloadQuery(); }); });
    connect(SpeedButtonDelete, &QToolButton::clicked, this,
            [this] { showingFailure([this] { SpeedButtonDeleteClick(); }); });
}

TLocalDirsForm::~TLocalDirsForm() = default;

void TLocalDirsForm::FormCreate()
{
    setParent(nullptr);
    setWindowFlag(Qt::Window);
    // The main window's close ends the program also while the list shows.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void TLocalDirsForm::ReloadQuery()
{
    const bool administrator = (qor::vcl::currentUser.permissions & qor::vcl::systemAdministration) != 0;
    // Has to come before the box is read below, so that a user without the right gets only their
    // own bindings even if the box was ticked earlier.
    if (!administrator)
        CheckBoxAllDirectories->setChecked(false);
    CheckBoxAllDirectories->setEnabled(administrator);
    CheckBoxAllDirectories->setVisible(administrator);

    // Rows are appended below, so the old ones must go first; if the query then fails to open, the
    // list is empty instead of outdated.
    FormHide();
    const bool everyone = CheckBoxAllDirectories->isChecked();
    // The user condition begins with "and" and extends the where clause, so it must stand between
    // the select and the order by.
    const std::string sql = std::string(LocalDirsSql::selectBindings) + "\n" +
                            (everyone ? "" : std::string(LocalDirsSql::ofActualUser) + "\n") + LocalDirsSql::inOrder;
    qor::vcl::Query query(repositoryDatabaseName, sql.c_str());
    // The parameter :actUser occurs only in the statement with the user condition, so it is bound
    // only then.
    if (!everyone)
        query.setInteger("actUser", qor::vcl::currentUser.id);
    query.open();
    while (query.next()) {
        // The nine cells start as null pointers and each is filled below; appendRow hands them
        // over to the model, which deletes them.
        QList<QStandardItem*> row(fieldCount);
        const auto put = [&](Field field, const QString& text) { row[field] = new QStandardItem(text); };
        const int32_t folderId = query.getInteger("FOLDER_ID");
        put(Field::PATH, toQString(getItemPath(folderId)));
        put(Field::SHORT_PATH, toQString(query.getText("LOCAL_PATH")));
        put(Field::MACHINE, toQString(query.getText("MACHINE")));
        put(Field::USERNAME, toQString(query.getText("Username")));
        put(Field::ID, QString::number(query.getInteger("ID")));
        put(Field::FOLDER_ID, QString::number(folderId));
        put(Field::NAME, toQString(query.getText("NAME")));
        put(Field::LOCAL_PATH, toQString(query.getText("LOCAL_PATH")));
        put(Field::USER_ID, QString::number(query.getInteger("USER_ID")));
        QueryLocalDirs->appendRow(row);
    }
    // Filling the model does not choose a row, so the first one is made current, giving the delete
    // button a target.
    if (QueryLocalDirs->rowCount() > 0)
        DBGrid1->setCurrentIndex(QueryLocalDirs->index(0, Field::PATH));
    DBNavigator1->updateButtons();
}

void TLocalDirsForm::FormHide() { QueryLocalDirs->removeRows(0, QueryLocalDirs->rowCount()); }

// Meant for the id columns, which are written as plain numbers; toInt gives 0 for a text that is
// no number.
int32_t TLocalDirsForm::rowValue(int row, Field field) const
{
    return QueryLocalDirs->index(row, field).data().toInt();
}

void TLocalDirsForm::SpeedButtonDeleteClick()
{
    // Without a current index row() is -1, which the next test catches.
    const int row = DBGrid1->currentIndex().row();
    if (row < 0 || row >= QueryLocalDirs->rowCount())
        return;
    const frond::WaitCursor waiting;
    const ItemPointer folder = loadItem(rowValue(row, Field::FOLDER_ID));
    if (!folder)
        throw ItemError("item not found");
    // The binding's own user and machine count here, not those of the logged-in user, who may be
    // an administrator removing someone else's binding.
    const int32_t userId = rowValue(row, Field::USER_ID);
    const qor::STRING machine = qor::vcl::fromQString(QueryLocalDirs->index(row, Field::MACHINE).data().toString());
    // A count of 0 skips the walk below the folder altogether; a count of 3 may concern files
    // elsewhere, so the walk still has to look.
    int32_t reservations = 0;
    {
        // The inner block ends this query's life before the walk and the delete begin.
        qor::vcl::Query count(repositoryDatabaseName, LocalDirsSql::countReservations);
        count.setInteger("theuser", userId);
        count.setText("themachine", machine);
        count.open();
        if (count.next())
            reservations = count.getInteger(0);
    }
    // The count over the whole repository is the quick test; the walk below the folder
    // decides.
    if (reservations != 0 && folder->hasReservations(machine, userId))
        throw ItemError("there are reserved items");
    qor::vcl::Query remove(repositoryDatabaseName, LocalDirsSql::deleteBinding);
    // The id of the binding, not of the folder: deleting by folder would also take the bindings
    // other users have for it.
    remove.setInteger("thelfid", rowValue(row, Field::ID));
    remove.execute();
    ReloadQuery();
    // ReloadQuery has made the first row current, so the position is restored here. Of five rows,
    // deleting row 2 leaves four and selects row 2 again, and deleting row 4 selects row 3; after
    // the only row nothing is selected.
    const int rows = QueryLocalDirs->rowCount();
    if (rows > 0)
        DBGrid1->setCurrentIndex(QueryLocalDirs->index(row < rows ? row : rows - 1, Field::PATH));
    // The update inside ReloadQuery came before the current row moved, so the buttons need
    // another.
    DBNavigator1->updateButtons();
}

void TLocalDirsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored; the
    // list is still filled then and needs no reading.
    if (!event->spontaneous())
        showingFailure([this] { ReloadQuery(); });
}

void TLocalDirsForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Must make the same distinction as showEvent: were the list emptied on minimising, it would
    // come back empty, since restoring does not reload it.
    if (!event->spontaneous())
        FormHide();
}
