/*
 * Searches a word index and lists the hits in a table. Showing the window loads wordIndex; a click
 * on the search button queries it, lets listIndexHits filter the hits into rows and notes the item
 * of each row in rowItems. A double click reads that list to open the item in the main window.
 * Table and rowItems are matched by row number, so they have to be refilled together, and a search
 * needs the index loaded by FormShow.
 */
#include "Source/Ledra/client/search/index_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/search/index_file.h"
#include "Source/Ledra/search/index_search.h"
#include "Source/Ledra/client/search/volume_choice.h"
#include "frond/exception_box.h"
#include "qor/vcl/qt_text.h"

namespace {

// Enables the button when it goes, on every way out of a search.
class EnabledAgain {
public:
    explicit EnabledAgain(QPushButton& button) : button(button) { button.setEnabled(false); }
    ~EnabledAgain() { button.setEnabled(true); }
    // A copy would enable the button as soon as it went, with the search still running.
    EnabledAgain(const EnabledAgain&) = delete;
    EnabledAgain& operator=(const EnabledAgain&) = delete;

private:
    QPushButton& button;
};

// Shown as a percentage with the system's decimal sign. Fifteen significant digits hide the
// rounding noise of the product: 0.07 * 100 is slightly above 7 in binary and still prints "7".
QString relevanceText(double relevance) { return QLocale::system().toString(relevance * 100, 'g', 15); }

} // namespace

TIndexForm::TIndexForm(TConfigDataModule& config)
    : Label2(new QLabel(QStringLiteral("Options:"))),
      CheckBoxCurrentVersion(new QCheckBox(QStringLiteral("Current Version"))),
      CheckBoxCaseSensitive(new QCheckBox(QStringLiteral("Case Sensitive"))),
      CheckBoxFuzzy(new QCheckBox(QStringLiteral("Fuzzy Search"))),
      CheckBoxWildcard(new QCheckBox(QStringLiteral("Wildcard Search"))), GridResult(new QTableWidget(1, columnCount)),
      config(config)
{
    setObjectName(QStringLiteral("IndexForm"));
    setWindowTitle(QStringLiteral("Index Search"));
    // A window of its own: the main window's close ends the program also while it shows.
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_QuitOnClose, false);

    CheckBoxCurrentVersion->setChecked(true);
    CheckBoxCaseSensitive->setChecked(true);

    Panel1->setFixedHeight(panelHeight);
    QGridLayout& panel = layOutPanel({}, {});
    panel.addWidget(Label2, 2, 0);
    auto* options = new QHBoxLayout;
    for (QCheckBox* option : {CheckBoxCurrentVersion, CheckBoxCaseSensitive, CheckBoxFuzzy, CheckBoxWildcard})
        options->addWidget(option);
    options->addStretch();
    panel.addLayout(options, 2, 1);

    GridResult->verticalHeader()->hide();
    GridResult->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    GridResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridResult->setShowGrid(true);
    // Needed before the widths are set, since sectionSizeHint measures the header texts.
    writeHeaders();
    // Never narrower than its title: the application's font is wider than the one the
    // widths were made for.
    for (int column = 0; column < columnCount; ++column)
        GridResult->setColumnWidth(column,
                                   std::max(columnWidths[column], GridResult->horizontalHeader()->sectionSizeHint(column)));

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(Panel1);
    // The table was made without a parent; the layout makes it a child of the form, which then
    // frees it.
    whole->addWidget(GridResult, 1);
    resize(formWidth, formHeight);

    connect(ButtonSearch, &QPushButton::clicked, this, [this] { frond::runGuarded([this] { ButtonSearchClick(); }); });
    connect(GridResult, &QTableWidget::cellDoubleClicked, this,
            [this] { frond::runGuarded([this] { GridResultDblClick(); }); });
}

TIndexForm::~TIndexForm() = default;

void TIndexForm::FormShow()
{
    writeHeaders();
    // Loaded on showing and not per search, so searches while the window stays open use the index
    // held in wordIndex.
    loadIndex(wordIndex, config);
}

void TIndexForm::writeHeaders()
{
    QStringList texts;
    for (const char* header : headers)
        texts << QString::fromLatin1(header);
    GridResult->setHorizontalHeaderLabels(texts);
}

void TIndexForm::ButtonSearchClick()
{
    // Declared first, so the button stays disabled until everything below has ended, also when a
    // search throws.
    const EnabledAgain searching(*ButtonSearch);
    const bool wildcard = CheckBoxWildcard->isChecked();
    const bool caseSensitive = CheckBoxCaseSensitive->isChecked();
    const bool fuzzy = CheckBoxFuzzy->isChecked();
    // The third argument is the opposite of the checkbox: it asks for case to be ignored.
    const LedraSearchResult hits =
        wordIndex.search(qor::vcl::fromQString(EditKeyword->text()), fuzzy, !caseSensitive, wildcard);
    const int n = static_cast<int>(hits.size());

    // Set before the listing, so a failure there does not leave the state of an earlier search
    // without hits.
    showWhetherFound(true);
    GridResult->clearContents();
    // setItem needs existing rows, so the count is set to the upper bound first and cut to the
    // rows found at the end. With 40 hits of which 25 pass the filter, and maxRows no smaller than
    // 40, it goes from 40 to 25.
    GridResult->setRowCount(n == 0 ? 1 : std::min(n, maxRows));
    // Cleared with the cells, or a double click could open an item of the previous search.
    rowItems.clear();
    std::vector<IndexSearchRow> found;
    // The rows listed before a failure show as well.
    const auto showFound = [&] {
        for (std::size_t row = 0; row < found.size(); ++row) {
            const IndexSearchRow& hit = found[row];
            const QString cells[columnCount] = {
                qor::vcl::toQString(hit.name),       qor::vcl::toQString(hit.path), QString::number(hit.maxVersion),
                QString::number(hit.version),        QString::number(hit.hitCount), relevanceText(hit.relevance),
            };
            for (int column = 0; column < columnCount; ++column)
                GridResult->setItem(static_cast<int>(row), column, new QTableWidgetItem(cells[column]));
            // Written in the same pass as the cells, so row and item cannot drift apart.
            rowItems.elementAt(static_cast<uint32_t>(row)) = hit.itemId;
        }
    };
    if (n != 0) {
        IndexHitFilter filter;
        filter.currentVersion = CheckBoxCurrentVersion->isChecked();
        // The same limit as for the row count above, so the rows listed fit the table.
        filter.maxRows = maxRows;
        // Asked only for a search with hits: Private may make the user's personal folder.
        if (const ItemPointer volume = chosenVolumeRoot(*RadioButtonCompany, *RadioButtonPrivate, *RadioButtonArchive))
            filter.volumeRootId = volume->ID;
        // The error is thrown on after the partial list is shown, so the guard around the click
        // still receives it. The row count then stays at the upper bound, and the lines below are
        // skipped.
        try {
            listIndexHits(hits, filter, found);
        } catch (...) {
            showFound();
            throw;
        }
        showFound();
    }
    // Judged by the rows left after filtering, not by n: a search may have hits of which none
    // belongs to the chosen volume or version.
    showWhetherFound(!found.empty());
    if (found.empty()) {
        GridResult->setRowCount(1);
        // This row gets no entry in rowItems, as it stands for no item.
        for (int column = 0; column < columnCount; ++column)
            GridResult->setItem(0, column, new QTableWidgetItem(QString::fromLatin1(noHit)));
    } else {
        GridResult->setRowCount(static_cast<int>(found.size()));
    }
}

void TIndexForm::GridResultDblClick()
{
    const int32_t id = listedItem(GridResult->currentRow());
    // Item ids start at 1 here; 0 stands for a row without an item.
    if (id < 1)
        return;
    // An empty optional ends the click, while a null parent inside a filled one is still passed
    // on.
    const std::optional<ItemPointer> parent = parentOfListedItem(id);
    if (!parent)
        return;
    showInMainWindow(parent->get(), id);
}

int32_t TIndexForm::listedItem(int row)
{
    // currentRow() is -1 when no cell is current; cast to unsigned that would be the index
    // 4294967295, so it is answered with 0 first.
    return row < 0 ? 0 : rowItems.elementAt(static_cast<uint32_t>(row));
}

void TIndexForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore after minimising is spontaneous and neither moves the window nor loads the index
    // again.
    if (event->spontaneous())
        return;
    centreOnMainWindow(*this);
    frond::runGuarded([this] { FormShow(); });
}

TIndexForm& indexForm()
{
    // Made after the configuration it reads, so released before it.
    return madeOnFirstUse<TIndexForm>([] { return std::make_unique<TIndexForm>(configDataModule()); });
}
