/*
 * Shows the collected file versions of a folder tree in a grid, with the description of the
 * current row in a memo below. The caller sets folder and then shows the dialog: showEvent runs
 * FormShow, which collects the lines, fills the model and selects the first row. From then on a
 * change of the current row updates the memo. The model also holds columns the grid hides, read by
 * the row colouring and the memo. done empties everything again, so the reused window keeps no
 * rows between showings.
 */
#include "Source/Ledra/client/tree/project_history_form.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "frond/exception_box.h"
#include "frond/wait_cursor.h"
#include "qor/vcl/qt_text.h"

using qor::vcl::toQString;
using Field = TProjectHistoryForm::Field;

namespace {

constexpr int formWidth = 812;
constexpr int formHeight = 307;
constexpr int panelHeight = 41;
constexpr int navigatorLeft = 6, navigatorTop = 8, navigatorWidth = 100, navigatorHeight = 25;
constexpr int splitterHeight = 5;
constexpr int memoHeight = 89;

// How wide a column is: characters of the average width, or the widest date text.
constexpr int textWidth = 32;
constexpr int numberWidth = 10;
constexpr int largeNumberWidth = 20; // the digits of any 64-bit size
// A marker, not a count: the constructor replaces it with the measured width of the widest date
// text.
constexpr int dateWidth = -1;

// The columns of the list in Field order: title, display width, shown.
struct ListField {
    Field field;
    const char* title;
    int displayWidth;
    bool visible;
};
constexpr ListField listFields[] = {
    {Field::NAME, "Name", textWidth, true},
    {Field::VERSION, "Version", numberWidth, true},
    {Field::MIME_TYPE, "Mime Type", textWidth, true},
    {Field::FILENAME, "Filename", textWidth, true},
    {Field::FILESIZE, "Size", largeNumberWidth, true},
    {Field::FILEMODIFIEDDATE, "Modified Date", dateWidth, true},
    {Field::USERNAME, "Created By", textWidth, true},
    {Field::LOCKED, "LOCKED", numberWidth, false},
    {Field::DESCRIPTION, "DESCRIPTION", textWidth, false},
};
// Catches a field added without a row in the table. It cannot catch a wrong order, and
// fillProjectHistoryModel places its cells by position.
static_assert(std::size(listFields) == Field::fieldCount);

// The grid's cells, painted after the form has had its say on their background.
class VersionCellDelegate : public QStyledItemDelegate {
public:
    VersionCellDelegate(const TProjectHistoryForm& form, QObject* parent) : QStyledItemDelegate(parent), form(form) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class goes first because it sets the background from the model and would
        // overwrite the colour the form chooses.
        QStyledItemDelegate::initStyleOption(option, index);
        form.DBGridVersionsDrawColumnCell(*option, index);
    }

private:
    const TProjectHistoryForm& form;
};

QStandardItem* cell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

} // namespace

TProjectHistoryForm::TProjectHistoryForm(QWidget* parent)
    : QDialog(parent), Panel1(new QWidget), DBNavigator(new GridNavigator(Panel1)), DBGridVersions(new QTableView),
      Splitter1(new QSplitter(Qt::Vertical)), DBMemoDescription(new QPlainTextEdit),
      ClientDataSetVersions(new QStandardItemModel(0, Field::fieldCount, this))
{
    setObjectName(QStringLiteral("ProjectHistoryForm"));
    setWindowTitle(QStringLiteral("Versions of"));
    resize(formWidth, formHeight);

    Panel1->setFixedHeight(panelHeight);
    DBNavigator->setGeometry(navigatorLeft, navigatorTop, navigatorWidth, navigatorHeight);

    for (const ListField& shown : listFields)
        ClientDataSetVersions->setHeaderData(shown.field, Qt::Horizontal, QString::fromLatin1(shown.title));
    DBGridVersions->setModel(ClientDataSetVersions);
    DBGridVersions->setItemDelegate(new VersionCellDelegate(*this, DBGridVersions));
    DBGridVersions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridVersions->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridVersions->setWordWrap(false);
    DBGridVersions->setShowGrid(true);
    DBGridVersions->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGridVersions->verticalHeader()->setDefaultSectionSize(DBGridVersions->fontMetrics().height() + 4);
    const int characterWidth = DBGridVersions->fontMetrics().averageCharWidth();
    int widestDate = 0;
    for (const qor::STRING& text : widestItemDateTexts())
        widestDate = std::max(widestDate, DBGridVersions->fontMetrics().horizontalAdvance(toQString(text)));
    for (const ListField& shown : listFields) {
        const int titleWidth = DBGridVersions->fontMetrics().horizontalAdvance(QString::fromLatin1(shown.title));
        const int width = shown.displayWidth == dateWidth ? widestDate : shown.displayWidth * characterWidth;
        // The wider of content and title, plus one character of margin. With an average character
        // of 7 pixels, a number column of 10 characters takes 70, and 77 with the margin, provided
        // its title is no wider than 70.
        DBGridVersions->setColumnWidth(shown.field, std::max(width, titleWidth) + characterWidth);
        // Hidden columns must stay in the model: LOCKED decides the row colour and DESCRIPTION
        // feeds the memo.
        DBGridVersions->setColumnHidden(shown.field, !shown.visible);
    }
    DBNavigator->setView(DBGridVersions);

    DBMemoDescription->setReadOnly(true);
    DBMemoDescription->resize(DBMemoDescription->width(), memoHeight);
    Splitter1->setHandleWidth(splitterHeight);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(DBGridVersions);
    Splitter1->addWidget(DBMemoDescription);
    // Extra height goes to the grid when the window grows, while the memo keeps its own.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // At the initial size the grid gets 307 - 41 - 5 - 89 = 172 pixels and the memo 89.
    Splitter1->setSizes({formHeight - panelHeight - splitterHeight - memoHeight, memoHeight});

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(Panel1);
    whole->addWidget(Splitter1, 1);

    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would hang on the wrong object.
    connect(DBGridVersions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showCurrentDescription(); });
}

TProjectHistoryForm::~TProjectHistoryForm() = default;

void TProjectHistoryForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Loading again then would lose the user's current row.
    if (event->spontaneous())
        return;
    centreOnMainWindow(*this);
    // Exceptions must not escape from a Qt event handler, so a failed collection is caught and
    // reported here, after partly filled lists have been emptied.
    try {
        FormShow();
    } catch (...) {
        FormClose();
        frond::showFailure(std::current_exception());
        // Closed once the modal loop runs: a dialog hidden before it would never end it.
        QTimer::singleShot(0, this, [this] { reject(); });
    }
}

// QDialog's accept and reject both end in done, which makes this the one place to drop the rows
// however the window is closed.
void TProjectHistoryForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TProjectHistoryForm::FormShow()
{
    // Runs before the folder test so that a window without a folder comes up empty.
    FormClose();
    if (!folder)
        return;
    // The extra 1 is for the backslash that collectProjectHistory puts after the folder's path. A
    // path of 12 characters gives 13, and a line name of 30 characters is then shown as its last
    // 17.
    const int prefixLength = getItemPath(*folder).getLength() + 1;
    setWindowTitle(QStringLiteral("Versions of ") + toQString(folder->getDisplayName()));
    {
        const frond::WaitCursor waiting;
        const VersionLines lines = collectProjectHistory(*folder);
        fillProjectHistoryModel(*ClientDataSetVersions, lines, prefixLength);
        if (ClientDataSetVersions->rowCount() > 0)
            DBGridVersions->setCurrentIndex(ClientDataSetVersions->index(0, Field::NAME));
    }
    DBNavigator->updateButtons();
    // With no rows there is no current row and so no signal to update the memo; this call covers
    // that case.
    showCurrentDescription();
    DBGridVersions->setFocus();
    raise();
    activateWindow();
}

// Can run several times in a row, as when a failed load is followed by done; on an empty model it
// changes nothing. The memo is cleared last because removing rows can change the current row and
// so run showCurrentDescription.
void TProjectHistoryForm::FormClose()
{
    ClientDataSetVersions->removeRows(0, ClientDataSetVersions->rowCount());
    DBNavigator->updateButtons();
    DBMemoDescription->clear();
}

void TProjectHistoryForm::DBGridVersionsDrawColumnCell(QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Looks at the LOCKED cell of the same row whichever column is painted, so the whole row of a
    // locked version is coloured.
    const QModelIndex locked = index.sibling(index.row(), Field::LOCKED);
    if (locked.data().toInt() != 0)
        option.backgroundBrush = QColor(lockedRed, lockedGreen, lockedBlue);
}

void TProjectHistoryForm::showCurrentDescription()
{
    // The row is -1 when nothing is current, which leaves the memo empty.
    const int row = DBGridVersions->currentIndex().row();
    DBMemoDescription->setPlainText(row < 0 ? QString()
                                            : ClientDataSetVersions->index(row, Field::DESCRIPTION).data().toString());
}

void fillProjectHistoryModel(QStandardItemModel& model, const VersionLines& lines, int prefixLength)
{
    model.removeRows(0, model.rowCount());
    // The dates of the lines seldom repeat, their days often.
    const ItemDateFormat dates(false);
    // Each cell a copy of one read-only cell with its text set: the copy shares the
    // prototype's values, so a cell costs one list of them instead of a list grown twice.
    const std::unique_ptr<QStandardItem> prototype(cell(QString()));
    const auto copied = [&](const QString& text) {
        // The clone keeps the prototype's read-only flag. appendRow hands the clones to the model,
        // while the prototype stays with its unique_ptr.
        QStandardItem* item = prototype->clone();
        item->setText(text);
        return item;
    };
    for (uint32_t i = 0; i < lines.size(); ++i) {
        const VERSIONS& line = lines[i];
        const qor::STRING name = line.name.subString(prefixLength, line.name.getLength() - prefixLength);
        // The cells must stand in Field order, since appendRow gives the first to column 0 and so
        // on; swapping two would put values under the wrong titles.
        model.appendRow({
            copied(toQString(name)),
            copied(QString::number(line.version)),
            copied(toQString(line.mimeType)),
            copied(toQString(line.fileName)),
            copied(QString::number(line.size)),
            copied(toQString(dates.text(line.modified))),
            copied(toQString(line.userName)),
            copied(QString::number(line.locked ? 1 : 0)),
            copied(toQString(line.description)),
        });
    }
}

TProjectHistoryForm& projectHistoryForm()
{
    return madeOnFirstUse<TProjectHistoryForm>();
}
