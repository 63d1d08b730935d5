/*
 * Shows the versions of one file in a grid, the current one's description in a memo below it, and
 * runs the actions on them through a VersionList. A list with an SQL table works through the data
 * set TableVersions, whose events reach the form's handlers; a list without one, as for a remote
 * file, is edited in its model, with the navigator's buttons wired to it here. versionsTable is
 * null in the second case, and many methods branch on it. FormShow builds the list at each show,
 * after localFile or remoteFile was set; done writes an open change before closing.
 */
#include "Source/Ledra/client/files/versions_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/client/files/purge_versions_form.h"
#include "Source/Ledra/client/files/versions_statements.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/diff_form.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/version_create_form.h"
#include "Source/Ledra/repository/files/version_list.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/client/files/remote_versions.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "frond/dialogs.h"
#include "frond/modal_dialogs.h"
#include "frond/silent_abort.h"
#include "qor/vcl/database.h"
#include "qor/vcl/models.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"

using qor::vcl::toQString;

namespace {

constexpr int formWidth = 812;
constexpr int formHeight = 380;
constexpr int panelHeight = 41;
constexpr int buttonSize = 25;
constexpr int memoHeight = 89;
constexpr int countWidth = 40;

// How a column of I_FILE_VERS shows in the grid.
enum class Cell { plain, readOnly, pickList, creator, date, readOnlyDate };

// One visible column. Its cell kind decides both whether createEditor gives an editor and how
// cellText writes the value, so the two stay in step.
struct VersionColumn {
    const char* field;
    const char* title;
    Cell cell;
    int displayWidth; // in average characters; dateWidth: the widest date text
};
// Negative, so it cannot be mistaken for a real width in characters.
constexpr int dateWidth = -1;
// The visible columns in their order; the others (ID, FILE_ID, STORAGE_ID, LOCKED,
// DESCRIPTION) are hidden. CREATEDBY shows the creator's user name.
constexpr VersionColumn versionColumns[] = {
    {"VERSION", "Version", Cell::readOnly, 8},
    {"MIME_TYPE", "Mimetype", Cell::pickList, 32},
    {"FILENAME", "Filename", Cell::readOnly, 32},
    {"FILESIZE", "File Size", Cell::plain, 12},
    {"CREATEDBY", "Created By", Cell::creator, 16},
    {"CREATEDDATE", "Creation Date", Cell::readOnlyDate, dateWidth},
    {"MODIFIEDDATE", "Modified Date", Cell::readOnlyDate, dateWidth},
    {"FILECREATEDDATE", "File Creation Date", Cell::date, dateWidth},
    {"FILEMODIFIEDDATE", "File Modified Date", Cell::date, dateWidth},
};
constexpr int mimeTypeSize = 255;

// Null has two meanings: the model is not an SQL table, or the column is one of the hidden ones.
// The delegate tells them apart by testing the model itself.
const VersionColumn* versionColumnOf(const QModelIndex& index)
{
    const auto* table = qobject_cast<const QSqlTableModel*>(index.model());
    if (!table)
        return nullptr;
    const QString name = table->record().fieldName(index.column());
    for (const VersionColumn& column : versionColumns)
        if (name.compare(QLatin1String(column.field), Qt::CaseInsensitive) == 0)
            return &column;
    return nullptr;
}

// A date-time cell as users read it; empty for none.
QString dateText(const QVariant& value)
{
    qor::vcl::LocalDateTime local;
    if (!qor::vcl::localDateTimeOfValue(value, local))
        return QString();
    return toQString(itemDateText(itemDateOf(local)));
}

// The cells of the versions grid: their colours by the form's rule, the creator's
// name, dates as users read them, and editors only for the columns the user edits,
// whose values go into the row through the data set.
class VersionCellDelegate : public QStyledItemDelegate {
public:
    // Keeps references to the form and its data set and does not own them; as a child of the grid
    // the delegate goes with the window.
    VersionCellDelegate(const TVersionsForm& form, DataSet& rows, QObject* parent)
        : QStyledItemDelegate(parent), form(form), rows(rows)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!qobject_cast<const QSqlTableModel*>(index.model()))
            return QStyledItemDelegate::createEditor(parent, option, index); // a list without table
        const VersionColumn* column = versionColumnOf(index);
        // Returning no editor is what makes these cells read-only; the table model does not decide
        // it.
        if (!column || column->cell == Cell::readOnly || column->cell == Cell::creator ||
            column->cell == Cell::readOnlyDate)
            return nullptr;
        if (column->cell == Cell::pickList) {
            auto* box = new QComboBox(parent);
            // The box is editable, so a MIME type that QueryMimeTypes does not list can still be
            // typed.
            box->setEditable(true);
            box->lineEdit()->setMaxLength(mimeTypeSize);
            for (int row = 0; row < form.QueryMimeTypes->rowCount(); ++row)
                box->addItem(form.QueryMimeTypes->index(row, 0).data().toString());
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    // A line edit of a known column gets the same text the cell shows, so that setModelData can
    // recognise an editor the user left untouched.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const VersionColumn* column = versionColumnOf(index);
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            box->setCurrentText(index.data(Qt::EditRole).toString());
        } else if (auto* line = qobject_cast<QLineEdit*>(editor); line && column && column->cell == Cell::date) {
            line->setText(dateText(index.data(Qt::EditRole)));
        } else if (auto* plain = qobject_cast<QLineEdit*>(editor); plain && column) {
            plain->setText(cellText(column, index.data(Qt::EditRole)));
        } else {
            QStyledItemDelegate::setEditorData(editor, index);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (!qobject_cast<const QSqlTableModel*>(index.model())) {
            QStyledItemDelegate::setModelData(editor, model, index); // a list without table
            return;
        }
        const VersionColumn* column = versionColumnOf(index);
        if (!column)
            return;
        QVariant value;
        if (const auto* box = qobject_cast<const QComboBox*>(editor)) {
            value = box->currentText();
        } else if (const auto* line = qobject_cast<const QLineEdit*>(editor)) {
            // Without this test, opening and leaving a cell would put the row into editing, and
            // its post would set a new MODIFIEDDATE.
            if (line->text() == cellText(column, index.data(Qt::EditRole)))
                return; // opened and left as it was
            if (column->cell == Cell::date) {
                qor::vcl::LocalDateTime typed;
                // A text that is no date is reported and the cell keeps its old value; nothing
                // reaches the data set.
                if (!readItemDateText(qor::vcl::fromQString(line->text()), typed)) {
                    frond::messageBox({QStringLiteral("'%1' is not a valid date and time").arg(line->text()),
                                       QStringLiteral("Error"), frond::buttonOk, frond::BoxIcon::error});
                    return;
                }
                value = qor::vcl::localDateTimeText(typed);
            } else {
                value = line->text();
            }
        } else {
            return;
        }
        showingFailure([&] {
            // setField writes into the data set's current row, so the data set has to stand on the
            // edited cell's row first.
            if (index.row() != rows.row())
                rows.moveTo(index.row());
            rows.setField(column->field, value);
        });
    }

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        return current ? cellText(current, value) : QStyledItemDelegate::displayText(value, locale);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class calls displayText from its initStyleOption, so the column has to be noted
        // before that call.
        current = versionColumnOf(index);
        QStyledItemDelegate::initStyleOption(option, index);
        // After the base class, which fills in the background brush; set earlier, the form's
        // colours would be overwritten.
        form.DBGridVersionsDrawColumnCell(*option, index);
    }

private:
    // Numbers plainly, dates as users read them, the creator by name.
    QString cellText(const VersionColumn* column, const QVariant& value) const
    {
        if (column->cell == Cell::date || column->cell == Cell::readOnlyDate)
            return dateText(value);
        if (column->cell == Cell::creator) {
            // Column 0 of QueryUser is compared with the stored id and column 1 is the name shown;
            // an id that is not found shows as empty.
            for (int row = 0; row < form.QueryUser->rowCount(); ++row)
                if (form.QueryUser->index(row, 0).data().toInt() == value.toInt())
                    return form.QueryUser->index(row, 1).data().toString();
            return QString();
        }
        return value.toString();
    }

    const TVersionsForm& form;
    DataSet& rows;
    // The column of the cell being drawn, for displayText, which is not told it.
    mutable const VersionColumn* current = nullptr;
};

// The width of the widest date text as users read dates.
int widestDateWidth(const QFontMetrics& metrics)
{
    int widest = 0;
    for (const qor::STRING& text : widestItemDateTexts())
        widest = std::max(widest, metrics.horizontalAdvance(toQString(text)));
    return widest;
}

// The first column of a list without table that shows, and is editable if asked.
int firstListColumn(const VersionList& list, bool editable)
{
    // For a remote file the first two columns are hidden, so the first that shows is column 2,
    // createBy. That one cannot be edited, so with editable asked the answer is column 3,
    // mimeType. If no column fits, 0 is returned.
    const QAbstractItemModel& rows = list.model();
    for (int column = 0; column < rows.columnCount(); ++column)
        if (!list.columnLook(column).hidden &&
            (!editable || (rows.flags(rows.index(0, column)) & Qt::ItemIsEditable) != 0))
            return column;
    return 0;
}

QToolButton* speedButton(QHBoxLayout* row, const char* text, const char* hint)
{
    auto* button = new QToolButton;
    button->setText(QString::fromUtf8(text));
    button->setToolTip(QString::fromUtf8(hint));
    button->setFixedSize(buttonSize, buttonSize);
    row->addWidget(button);
    return button;
}

} // namespace

TVersionsForm::TVersionsForm(QWidget* parent)
    : QDialog(parent), DBNavigator(new RecordNavigator), EditNumVersions(new QLineEdit),
      ButtonPurgeVersions(new QPushButton(QStringLiteral("Purge Versions"))),
      ButtonExif(new QPushButton(QStringLiteral("Exif..."))),
      ButtonAttributes(new QPushButton(QStringLiteral("Attributes..."))), DBGridVersions(new QTableView),
      DBMemoDescription(new QPlainTextEdit), TableVersions(new DataSet(this)), QueryUser(new QSqlQueryModel(this)),
      QueryMimeTypes(new QSqlQueryModel(this))
{
    setObjectName(QStringLiteral("VersionsForm"));
    setWindowTitle(QStringLiteral("Versions of"));
    setSizeGripEnabled(true);
    resize(formWidth, formHeight);

    auto* panel = new QWidget;
    panel->setFixedHeight(panelHeight);
    auto* top = new QHBoxLayout(panel);
    top->setContentsMargins(6, 8, 6, 8);
    top->setSpacing(2);
    SpeedButtonLock = speedButton(top, "\xE2\x8A\xA0", "Lock");
    SpeedButtonUnlock = speedButton(top, "\xE2\x96\xA1", "Unlock");
    SpeedButtonMark = speedButton(top, "\xE2\x9C\x8E", "Mark for Compare");
    SpeedButtonCompare = speedButton(top, "\xE2\x87\x86", "Compare with marked version");
    SpeedButtonMakeCurrent = speedButton(top, "\xE2\x86\xA5", "Make Current");
    // There is nothing to compare with until a version has been marked.
    SpeedButtonCompare->setEnabled(false);
    top->addSpacing(8);
    DBNavigator->setFixedHeight(buttonSize);
    for (QToolButton* button : DBNavigator->findChildren<QToolButton*>())
        button->setFixedSize(navigatorButtonWidth, buttonSize);
    top->addWidget(DBNavigator);
    top->addSpacing(8);
    EditNumVersions->setText(QStringLiteral("1"));
    EditNumVersions->setFixedWidth(countWidth);
    acceptDigitsOnly(*EditNumVersions);
    top->addWidget(EditNumVersions);
    top->addWidget(ButtonPurgeVersions);
    top->addStretch();
    top->addWidget(ButtonExif);
    top->addWidget(ButtonAttributes);

    DBGridVersions->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridVersions->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridVersions->setWordWrap(false);
    DBGridVersions->verticalHeader()->hide();
    DBGridVersions->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGridVersions->verticalHeader()->setDefaultSectionSize(DBGridVersions->fontMetrics().height() + 6);
    DBGridVersions->setItemDelegate(new VersionCellDelegate(*this, *TableVersions, DBGridVersions));
    TableVersions->bindGrid(DBGridVersions);
    DBNavigator->setDataSet(TableVersions);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(DBGridVersions);
    splitter->addWidget(DBMemoDescription);
    // Extra height goes to the grid when the window grows; the memo keeps its size unless the user
    // moves the splitter.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    DBMemoDescription->setMinimumHeight(memoHeight / 2);
    DBMemoDescription->setMaximumHeight(QWIDGETSIZE_MAX);
    // The starting heights are 380 - 41 - 89 = 250 for the grid and 89 for the memo.
    splitter->setSizes({formHeight - panelHeight - memoHeight, memoHeight});

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(panel);
    whole->addWidget(splitter, 1);

    // The data set announces each insert, post and delete here first. CreateFileVersion and
    // DeleteFileVersion do the work on the file themselves and end with an exception, which stops
    // the data set's own insert or delete.
    TableVersions->beforeInsert = [this] { CreateFileVersion(); };
    TableVersions->beforePost = [this] { TableVersionsBeforePost(); };
    TableVersions->beforeDelete = [this] { DeleteFileVersion(); };
    TableVersions->afterScroll = [this] { TableVersionsAfterScroll(); };

    const auto on = [this](auto* sender, auto signal, void (TVersionsForm::*handler)()) {
        // No exception may leave a Qt slot, so every handler connected by this helper runs inside
        // showingFailure.
        connect(sender, signal, this, [this, handler] { showingFailure([&] { (this->*handler)(); }); });
    };
    on(SpeedButtonLock, &QToolButton::clicked, &TVersionsForm::SpeedButtonLockClick);
    // Both buttons have the same handler because it toggles the lock of the current row.
    on(SpeedButtonUnlock, &QToolButton::clicked, &TVersionsForm::SpeedButtonLockClick);
    on(SpeedButtonMark, &QToolButton::clicked, &TVersionsForm::SpeedButtonMarkClick);
    on(SpeedButtonCompare, &QToolButton::clicked, &TVersionsForm::SpeedButtonCompareClick);
    on(SpeedButtonMakeCurrent, &QToolButton::clicked, &TVersionsForm::SpeedButtonMakeCurrentClick);
    on(ButtonPurgeVersions, &QPushButton::clicked, &TVersionsForm::ButtonPurgeVersionsClick);
    on(ButtonExif, &QPushButton::clicked, &TVersionsForm::ButtonExifClick);
    on(ButtonAttributes, &QPushButton::clicked, &TVersionsForm::ButtonAttributesClick);
    on(DBGridVersions, &QTableView::doubleClicked, &TVersionsForm::DBGridVersionsDblClick);
    connect(EditNumVersions, &QLineEdit::textChanged, this, [this] { EditNumVersionsChange(); });
    connect(DBMemoDescription, &QPlainTextEdit::textChanged, this, [this] { descriptionEdited(); });
    connectListNavigator();
}

TVersionsForm::~TVersionsForm()
{
    // The data set is a child that the base class destructor deletes, after the members are gone.
    // It is detached from the table here, before the list that gave out the table is destroyed.
    TableVersions->setTable(nullptr);
    versions.reset();
}

int TVersionsForm::columnOf(const char* field) const
{
    return versionsTable ? versionsTable->fieldIndex(QString::fromLatin1(field)) : -1;
}

void TVersionsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    centreOnMainWindow(*this);
    showingFailure([this] { FormShow(); });
}

void TVersionsForm::done(int result)
{
    // A change still open is written as leaving the row would write it; a refused
    // one keeps the window open over its failure.
    bool posted = true;
    // showingFailure takes the exception, so the flag is the way to learn of it: it is set back to
    // true only when both writes have returned. For either sort of list one of the two calls has
    // nothing to write.
    showingFailure([&] {
        posted = false;
        TableVersions->post();
        versionListBeforePost();
        posted = true;
    });
    if (!posted)
        return;
    FormClose();
    QDialog::done(result);
}

void TVersionsForm::FormShow()
{
    // Drops the mark and the open rows of the file shown before. Without a file the method ends
    // here and the window has no rows open.
    FormClose();
    THE_FILE_BASE* file = shownFile();
    if (!file)
        return;
    std::unique_ptr<VersionList> list;
    if (remoteFile)
        list = std::make_unique<RemoteFileVersionList>(*remoteFile);
    else
        list = std::make_unique<FileVersionList>(*localFile);
    const VersionList::Offers offers = list->offers();
    DBNavigator->ButtonInsert->setVisible(offers.inserts);
    DBNavigator->ButtonDelete->setVisible(offers.deletes);
    for (QToolButton* button : {DBNavigator->ButtonEdit, DBNavigator->ButtonPost, DBNavigator->ButtonCancel})
        button->setVisible(offers.edits);
    DBNavigator->ButtonRefresh->setVisible(offers.refreshes);
    // TableVersionsAfterScroll, which swaps the two lock buttons, serves lists with a table. Other
    // lists therefore get a fixed state: Lock visible but disabled, Unlock hidden.
    if (!offers.locks) {
        SpeedButtonLock->setVisible(true);
        SpeedButtonUnlock->setVisible(false);
    }
    SpeedButtonLock->setEnabled(offers.locks);
    SpeedButtonUnlock->setEnabled(offers.locks);
    SpeedButtonMakeCurrent->setEnabled(offers.makesCurrent && offers.inserts);
    ButtonExif->setEnabled(offers.details);
    ButtonAttributes->setEnabled(offers.details);
    allowEditing(offers.edits);

    // The grid on this show's list; the last show's goes with its selection.
    QItemSelectionModel* previousSelection = DBGridVersions->selectionModel();
    DBGridVersions->setModel(&list->model());
    // setModel gives the view a new selection model and does not delete the old one. Its
    // connections to this form go with it, so they do not pile up from show to show.
    delete previousSelection;
    QSqlTableModel* table = list->table();
    TableVersions->setTable(table);
    versionsTable = table;
    // This assignment destroys the previous list. Grid and data set were moved to the new one just
    // before, so neither is left pointing into the old list.
    versions = std::move(list);
    if (table)
        showTable(*table);
    else
        showList();
    int visible = 0;
    // isVisibleTo asks whether a button would show inside the navigator, whether or not the window
    // is on the screen yet. The navigator is then made exactly as wide as its shown buttons.
    for (QToolButton* button : DBNavigator->findChildren<QToolButton*>())
        visible += button->isVisibleTo(DBNavigator) ? 1 : 0;
    DBNavigator->setFixedWidth(navigatorButtonWidth * visible);

    setWindowTitle(QStringLiteral("Versions of ") + toQString(file->getDisplayName()));
    SpeedButtonCompare->setEnabled(false);
    // A mark names a version of one file and means nothing for the next.
    markBookmark.reset();
    markedVersion = 0;
    qor::vcl::fillQueryModel(*QueryMimeTypes, TLedraDataModule::databaseName, VersionsSql::mimeTypesSQL);
    EditNumVersions->setText(QStringLiteral("1"));
    // Called directly because setText emits textChanged only when the text differs, and the field
    // may already read "1".
    EditNumVersionsChange();
    // A list without table last: a failure of its store shows over a window set up.
    if (table)
        DBNavigator->updateButtons();
    else
        loadVersionList();
}

void TVersionsForm::showTable(QSqlTableModel& table)
{
    // An earlier show of a list without table may have taken the navigator off the data set.
    DBNavigator->setDataSet(TableVersions);
    qor::vcl::fillQueryModel(*QueryUser, TLedraDataModule::databaseName, VersionsSql::userSQL);
    QHeaderView* header = DBGridVersions->horizontalHeader();
    // All columns are hidden first, so a table column that versionColumns does not name stays
    // hidden.
    for (int c = 0; c < table.columnCount(); ++c)
        DBGridVersions->setColumnHidden(c, true);
    const int characterWidth = DBGridVersions->fontMetrics().averageCharWidth();
    const int widestDate = widestDateWidth(DBGridVersions->fontMetrics());
    int place = 0;
    for (const VersionColumn& shown : versionColumns) {
        const int column = columnOf(shown.field);
        table.setHeaderData(column, Qt::Horizontal, QString::fromLatin1(shown.title));
        DBGridVersions->setColumnHidden(column, false);
        // moveSection works with places on the screen, and each move shifts other columns. The
        // present place is therefore asked anew for every column; VERSION goes to place 0,
        // MIME_TYPE to place 1, and so on.
        header->moveSection(header->visualIndex(column), place++);
        const int titleWidth = DBGridVersions->fontMetrics().horizontalAdvance(QString::fromLatin1(shown.title));
        // With 6 pixels per average character, VERSION asks for 8 * 6 = 48. A title of 40 leaves
        // it at 48, a title of 60 raises it to 60, and one more character of room makes 54 or 66.
        const int width = shown.displayWidth == dateWidth ? widestDate : shown.displayWidth * characterWidth;
        DBGridVersions->setColumnWidth(column, std::max(width, titleWidth) + characterWidth);
    }
    // Has to be connected at each show, since setModel has just made this selection model.
    connect(DBGridVersions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { rowChosen(current.row()); });
    TableVersions->open();
}

void TVersionsForm::showList()
{
    DBNavigator->setDataSet(nullptr); // its buttons work on the list here
    listEditable = versions->offers().edits;
    QAbstractItemModel& rows = versions->model();
    const int characterWidth = DBGridVersions->fontMetrics().averageCharWidth();
    for (int c = 0; c < rows.columnCount(); ++c) {
        const VersionList::ColumnLook look = versions->columnLook(c);
        DBGridVersions->setColumnHidden(c, look.hidden);
        if (look.date)
            DBGridVersions->setColumnWidth(c, widestDateWidth(DBGridVersions->fontMetrics()) + characterWidth);
        else if (look.characters > 0)
            DBGridVersions->setColumnWidth(c, look.characters * characterWidth);
    }
    connect(&rows, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& changed) {
        // Changes made while the list is loading are not the user's and must not mark a row as
        // edited.
        if (loadingList)
            return;
        listRowEdited = true;
        listEditedRow = changed.row();
        updateListButtons();
    });
    connect(DBGridVersions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // A move within the row is no reason to write it, and while the list loads there
                // is nothing to write.
                if (loadingList || current.row() == previous.row())
                    return;
                // The current row has already changed here; the write still reaches the right row
                // because listEditedRow remembers it.
                showingFailure([this] { versionListBeforePost(); });
                showDescription();
                updateListButtons();
            });
}

void TVersionsForm::loadVersionList()
{
    if (!versions || versionsTable)
        return;
    // Edits not yet written are forgotten, which is also how the navigator's Cancel works.
    listRowEdited = false;
    listEditedRow = -1;
    loadingList = true;
    // Runs after a success and after a failure alike: loadingList must not stay set, or later
    // edits and row changes would be ignored. Selecting the first row writes nothing, since
    // listRowEdited is already false.
    const auto loaded = [this] {
        loadingList = false;
        const QAbstractItemModel& rows = versions->model();
        if (rows.rowCount() > 0)
            DBGridVersions->setCurrentIndex(rows.index(0, firstListColumn(*versions, false)));
        showDescription();
        updateListButtons();
    };
    try {
        versions->load();
    } catch (...) {
        loaded();
        // The window shows whatever rows there are, and the caller still learns of the failure.
        throw;
    }
    loaded();
}

void TVersionsForm::versionListBeforePost()
{
    if (!versions || versionsTable || !listRowEdited || loadingList)
        return;
    versions->write(listEditedRow);
    // Cleared only after the write has returned. If it throws, the row still counts as edited,
    // Post stays available and done refuses to close.
    listRowEdited = false;
    updateListButtons();
}

int TVersionsForm::listRow() const
{
    // The model is compared as well, because in FormShow the grid gets its new model before
    // versions holds the new list; in between there is no valid row.
    return versions && !versionsTable && DBGridVersions->model() == &versions->model()
               ? DBGridVersions->currentIndex().row()
               : -1;
}

int TVersionsForm::currentRow() const { return versionsTable ? TableVersions->row() : listRow(); }

void TVersionsForm::connectListNavigator()
{
    // These connections are made once and last as long as the form. They do nothing while a list
    // with a table is shown, where the data set serves the same buttons.
    const auto onList = [this](QToolButton* button, std::function<void()> action) {
        connect(button, &QToolButton::clicked, this, [this, action] {
            if (!versions || versionsTable)
                return;
            // Insert and Delete end with SilentAbort even when they succeed, so the buttons are
            // brought up to date after this call and not inside the action.
            showingFailure(action);
            updateListButtons();
        });
    };
    const auto moveTo = [this](int row) {
        const QAbstractItemModel& rows = versions->model();
        // A target outside the list is ignored: Prior on row 0 asks for -1, and so does Last on an
        // empty list. The column is kept; it is -1 when nothing is current, hence the lower limit
        // of 0.
        if (row >= 0 && row < rows.rowCount())
            DBGridVersions->setCurrentIndex(rows.index(row, std::max(DBGridVersions->currentIndex().column(), 0)));
    };
    onList(DBNavigator->ButtonFirst, [moveTo] { moveTo(0); });
    onList(DBNavigator->ButtonPrior, [this, moveTo] { moveTo(listRow() - 1); });
    onList(DBNavigator->ButtonNext, [this, moveTo] { moveTo(listRow() + 1); });
    onList(DBNavigator->ButtonLast, [this, moveTo] { moveTo(versions->model().rowCount() - 1); });
    onList(DBNavigator->ButtonInsert, [this] { CreateFileVersion(); });
    onList(DBNavigator->ButtonDelete, [this] { DeleteFileVersion(); });
    onList(DBNavigator->ButtonEdit, [this] {
        if (listRow() >= 0)
            DBGridVersions->edit(versions->model().index(listRow(), firstListColumn(*versions, true)));
    });
    onList(DBNavigator->ButtonPost, [this] { versionListBeforePost(); });
    onList(DBNavigator->ButtonCancel, [this] {
        if (listRowEdited)
            loadVersionList(); // the list's values again
    });
}

void TVersionsForm::updateListButtons()
{
    if (!versions || versionsTable)
        return;
    const int row = listRow();
    const int rows = versions->model().rowCount();
    DBNavigator->ButtonFirst->setEnabled(row > 0);
    DBNavigator->ButtonPrior->setEnabled(row > 0);
    // With no current row, row is -1 and row + 1 is 0: Next is enabled if there are rows and then
    // goes to the first one. On an empty list 0 < 0 is false and it stays disabled.
    DBNavigator->ButtonNext->setEnabled(row + 1 < rows);
    DBNavigator->ButtonLast->setEnabled(row + 1 < rows);
    DBNavigator->ButtonInsert->setEnabled(listEditable);
    DBNavigator->ButtonDelete->setEnabled(listEditable && row >= 0);
    DBNavigator->ButtonEdit->setEnabled(listEditable && row >= 0);
    DBNavigator->ButtonPost->setEnabled(listEditable && listRowEdited);
    DBNavigator->ButtonCancel->setEnabled(listEditable && listRowEdited);
}

THE_FILE_BASE* TVersionsForm::shownFile() const
{
    // The remote file comes first if both are set; the result is null if neither is. The cast
    // gives the two branches a common type.
    return remoteFile ? static_cast<THE_FILE_BASE*>(remoteFile.get()) : localFile.get();
}

void TVersionsForm::reloadVersions()
{
    if (versionsTable)
        TableVersions->refresh();
    else
        loadVersionList();
}

void TVersionsForm::allowEditing(bool edits)
{
    // A double click opens the version, so it starts no edit.
    DBGridVersions->setEditTriggers(edits ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                                QAbstractItemView::AnyKeyPressed
                                          : QAbstractItemView::NoEditTriggers);
    DBMemoDescription->setReadOnly(!edits);
}

void TVersionsForm::FormClose()
{
    // FormClose runs on closing and also at the start of every FormShow, so it has to work when
    // nothing is open, as at the first show.
    markBookmark.reset();
    TableVersions->close();
    QueryUser->clear();
}

int32_t TVersionsForm::currentVersion() const { return versions ? versions->version(currentRow()) : 0; }

void TVersionsForm::TableVersionsAfterScroll()
{
    // The lock buttons, the memo and the grid's current row are all brought to the data set's new
    // row here.
    const bool locked = TableVersions->field("LOCKED").toInt() != 0;
    SpeedButtonLock->setVisible(!locked);
    SpeedButtonUnlock->setVisible(locked);
    showDescription();
    followRow();
}

void TVersionsForm::SpeedButtonLockClick()
{
    if (TableVersions->row() < 0)
        return;
    // A row already being edited or inserted stays in that state, so its other open changes are
    // kept.
    if (TableVersions->state() == DataSet::browsing)
        TableVersions->edit();
    // 0 becomes 1 and any other value becomes 0. Nothing is posted here; the new lock is written
    // together with the row.
    TableVersions->setField("LOCKED", TableVersions->field("LOCKED").toInt() == 0 ? 1 : 0);
    const bool locked = TableVersions->field("LOCKED").toInt() != 0;
    SpeedButtonLock->setVisible(!locked);
    SpeedButtonUnlock->setVisible(locked);
    // The lock colours the whole row, not just one cell, so the grid is painted again.
    DBGridVersions->viewport()->update();
}

void TVersionsForm::TableVersionsBeforePost()
{
    // Runs within each post of the data set, so the time is written in the same step as the
    // change; a changed lock or description sets it too.
    TableVersions->setField("MODIFIEDDATE", qor::vcl::localDateTimeText(localDateTimeOfItemDate(currentItemDate())));
}

void TVersionsForm::CreateFileVersion()
{
    TVersionCreateForm& dialog = versionCreateForm();
    THE_FILE_BASE* file = shownFile();
    if (file && frond::showModal(dialog) == QDialog::Accepted) {
        // The file creates the version itself and the reload brings it into the list; if
        // addVersion fails, its exception leaves in place of the SilentAbort.
        file->addVersion(qor::vcl::fromQString(dialog.EditFilePath->text()),
                         qor::vcl::fromQString(dialog.MemoDescription->toPlainText()));
        reloadVersions();
    }
    // Thrown also after a success: the version already exists, and the data set must not add a row
    // of its own. From the list's navigator the same exception ends in showingFailure.
    throw frond::SilentAbort("Insert called off");
}

void TVersionsForm::DeleteFileVersion()
{
    const int row = currentRow();
    // The list decides, so for a remote file the last version and a missing current row are both
    // refused without a word.
    if (versions && versions->deletable(row)) {
        versions->remove(row);
        reloadVersions();
    }
    // As with inserting, the deletion has been done through the list, and the data set's own
    // delete must not follow it.
    throw frond::SilentAbort("Delete called off");
}

void TVersionsForm::SpeedButtonMarkClick()
{
    const int row = currentRow();
    if (!versions || row < 0)
        return;
    // The key finds the marked row again when the rows are read anew or change places; the version
    // number is what the comparison needs.
    markBookmark = versions->key(row);
    markedVersion = versions->version(row);
    SpeedButtonCompare->setEnabled(true);
    DBGridVersions->viewport()->update();
}

void TVersionsForm::SpeedButtonCompareClick()
{
    THE_FILE_BASE* file = shownFile();
    if (!markBookmark || !file || !versions || currentRow() < 0)
        return;
    const int32_t chosen = currentVersion();
    // The lower number goes first, whichever was marked: version 5 marked and 3 current gives
    // showDiff with 3 and 5, and so does the reverse.
    diffForm().showDiff(*file, std::min(chosen, markedVersion), std::max(chosen, markedVersion));
}

void TVersionsForm::DBGridVersionsDblClick()
{
    const int row = currentRow();
    if (versions && row >= 0)
        versions->open(row);
}

void TVersionsForm::SpeedButtonMakeCurrentClick()
{
    const int row = currentRow();
    // The rows are read again only if the list reports that it changed something; calling it off
    // leaves them as they are.
    if (versions && row >= 0 && versions->makeCurrent(row))
        reloadVersions();
}

void TVersionsForm::EditNumVersionsChange() { ButtonPurgeVersions->setEnabled(versionCount(*EditNumVersions) > 0); }

void TVersionsForm::ButtonPurgeVersionsClick()
{
    if (frond::messageBox({QStringLiteral("Are You sure to delete old versions?"), QStringLiteral("Warning"),
                           frond::buttonOk | frond::buttonCancel, frond::BoxIcon::warning}) != frond::mrOk)
        return;
    const int keep = versionCount(*EditNumVersions);
    // The count is tested again here, so a purge that would keep no version cannot start, whatever
    // state the button is in.
    if (keep <= 0 || !versions || !versions->purges())
        return;
    // An edit still open is dropped, as its row may be one of those the purge deletes.
    if (versionsTable)
        TableVersions->cancel();
    versions->purge(keep);
    reloadVersions();
}

void TVersionsForm::ButtonExifClick()
{
    // The details belong to one version, so a current row is needed as well as a list that offers
    // them.
    if (versions && versions->offers().details && currentRow() >= 0)
        showExifOf(ItemPointer(shownFile()), currentVersion());
}

void TVersionsForm::ButtonAttributesClick()
{
    if (versions && versions->offers().details && currentRow() >= 0)
        showVersionAttributes(ItemPointer(shownFile()), currentVersion());
}

void TVersionsForm::DBGridVersionsDrawColumnCell(QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QAbstractItemModel* model = index.model();
    QColor background = option.backgroundBrush.style() == Qt::NoBrush ? option.palette.color(QPalette::Base)
                                                                      : option.backgroundBrush.color();
    QColor selected = QColor(selectedColour);
    // While FormShow changes lists, the grid may be on a model that versions does not hold yet;
    // such cells get neither the lock nor the mark.
    const bool shown = versions && model == &versions->model();
    if (shown && versions->locked(index.row()))
        background = QColor(lockedColour);
    const QHeaderView* header = DBGridVersions->horizontalHeader();
    // The columns were moved, so the first one is looked up by its place on the screen, skipping
    // the hidden ones.
    int firstShown = -1;
    for (int place = 0; place < header->count() && firstShown < 0; ++place)
        if (!header->isSectionHidden(header->logicalIndex(place)))
            firstShown = header->logicalIndex(place);
    // Comes after the lock, so on a locked row the mark's colour wins in the first visible cell
    // while the others keep the lock's colour.
    if (shown && markBookmark && index.column() == firstShown && versions->key(index.row()) == *markBookmark) {
        background = QColor(markedColour);
        selected = background; // the mark shows also on the current row
    }
    option.backgroundBrush = background;
    // A selected cell is painted with the palette's highlight and not with the background brush,
    // so that colour is set too. The text keeps its normal colour in both states.
    option.palette.setColor(QPalette::Highlight, selected);
    option.palette.setColor(QPalette::HighlightedText, option.palette.color(QPalette::Text));
}

void TVersionsForm::followRow()
{
    if (!versionsTable || followingRow)
        return;
    // setCurrentIndex below makes the grid report a row change, which comes back through
    // rowChosen; the flag stops it there.
    followingRow = true;
    const int row = TableVersions->row();
    // The user's column is kept; without one, the VERSION column is taken, since a hidden column
    // would be no use as the current one.
    const int column = DBGridVersions->currentIndex().isValid() ? DBGridVersions->currentIndex().column()
                                                                 : columnOf(versionColumns[0].field);
    if (row >= 0)
        DBGridVersions->setCurrentIndex(versionsTable->index(row, column));
    else
        DBGridVersions->clearSelection();
    followingRow = false;
}

void TVersionsForm::rowChosen(int row)
{
    // Equal rows mean that the grid merely caught up with the data set, so there is nothing to
    // move.
    if (followingRow || row < 0 || row == TableVersions->row())
        return;
    showingFailure([&] { TableVersions->moveTo(row); });
    followRow(); // back on the row left when its post failed
}

void TVersionsForm::showDescription()
{
    // setPlainText emits textChanged just as typing does. Without the flag, moving to another row
    // would write its description back and count as an edit.
    loadingDescription = true;
    DBMemoDescription->setPlainText(versions ? versions->description(currentRow()) : QString());
    loadingDescription = false;
}

void TVersionsForm::descriptionEdited()
{
    if (loadingDescription || DBMemoDescription->isReadOnly() || !versions)
        return;
    if (!versionsTable) {
        // Setting the model's value makes it report a change, and the handler connected in
        // showList then marks the row as edited. It is written later, by Post, by a change of row
        // or on closing.
        if (listRow() >= 0)
            versions->model().setData(versions->model().index(listRow(), versions->descriptionColumn()),
                                      DBMemoDescription->toPlainText());
        return;
    }
    if (TableVersions->row() < 0)
        return;
    // Runs at every change of the text, so the data set holds the whole description at any time
    // and posting needs no extra step.
    showingFailure([this] { TableVersions->setField("DESCRIPTION", DBMemoDescription->toPlainText()); });
}

TVersionsForm& versionsForm()
{
    return madeOnFirstUse<TVersionsForm>();
}
