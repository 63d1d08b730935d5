/*
 * Turns the conditions typed into the window into one SQL statement and lists the rows it returns.
 * A search runs from the controls through criteria() and buildSearch into QuerySearch, the model
 * behind DBGrid; the double click and Images then take their ids from that model, not from the
 * visible cells. Category pages are built on demand by buildCategoryPages, which appends to pages,
 * categories and attributeControls together, and criteria() relies on the shared index. Event
 * handlers let failures pass out to runGuarded, except for the page building in changeEvent.
 */
#include "Source/Ledra/client/search/search_form.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <exception>
#include <memory>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/item_path_cache.h"
#include "Source/Ledra/repository/items/refusals.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/client/search/image_browser_form.h"
#include "Source/Ledra/client/search/search_form_statements.h"
#include "Source/Ledra/client/search/volume_choice.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "frond/wait_cursor.h"
#include "qor/vcl/database.h"
#include "qor/vcl/models.h"
#include "qor/vcl/query.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

namespace {

constexpr const char* unknownItem = "<Unknown>";

// The zero of the pickers: 30 December 1899, 00:00, which bounds nothing. A date picker
// at its zero shows empty; earlier days would bound nothing either, so it goes no lower.
const QDate zeroDay(1899, 12, 30);

// A category page's rows: the edits keep the page's width less the margin, as anchored
// left, top and right.
class AttributeRows : public QWidget {
public:
    // Children of this widget, which Qt frees with it; the list only serves the resizing.
    std::vector<QLineEdit*> edits;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Only the width follows the page. The margin of 152 is the left edge, 144, plus 8 free on
        // the right: a page 800 wide gives edits of 648.
        for (QLineEdit* edit : edits)
            edit->resize(width() - TSearchForm::editMargin, TSearchForm::rowHeight);
    }
};

QComboBox* listOf(std::initializer_list<const char*> items)
{
    auto* box = new QComboBox;
    for (const char* item : items)
        box->addItem(QString::fromLatin1(item));
    // Adding the first item to an empty box selects it, so the selection is taken back. criteria()
    // thus reads -1 until the user picks something, and 0 for "<Unknown>".
    box->setCurrentIndex(-1);
    return box;
}

QComboBox* editableList()
{
    auto* box = new QComboBox;
    box->setEditable(true);
    // Typed text is not added as an item on Enter. The count therefore stays 0 until fillFrom
    // runs, which is how ButtonAdvancedClick recognises a list that is still to be filled.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCurrentIndex(-1);
    return box;
}

QDateEdit* datePicker()
{
    auto* picker = new QDateEdit;
    picker->setMinimumDate(zeroDay);
    // Qt shows this text in place of the minimum date. It is a space because an empty text would
    // switch the feature off and show the date itself.
    picker->setSpecialValueText(QStringLiteral(" "));
    picker->setDate(zeroDay);
    return picker;
}

QTimeEdit* timePicker()
{
    auto* picker = new QTimeEdit;
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    picker->setTime(QTime(0, 0));
    return picker;
}

// "<Unknown>", then the texts of the statement's first column in the order returned.
void fillFrom(QComboBox& box, const SearchStatement& statement)
{
    const QByteArray sql = statement.sql().toLatin1();
    qor::vcl::Query query(TLedraDataModule::databaseName, sql.constData());
    // Only integer parameters are bound here; std::get throws for a statement that brings a value
    // of another type.
    for (const SearchParameter& parameter : statement.parameters)
        query.setInteger(parameter.name.c_str(), std::get<int32_t>(parameter.value));
    query.open();
    // Added only after the query has opened: if opening fails, the box stays empty and the next
    // click on Advanced tries again.
    box.addItem(QString::fromLatin1(unknownItem));
    while (query.next())
        box.addItem(qor::vcl::toQString(query.getText(0)));
    box.setCurrentIndex(-1);
}

} // namespace

// ---- The result ----

int SearchResultModel::columnCount(const QModelIndex& parent) const
{
    // Counts the calculated column, which the query does not return, so the base class alone would
    // report one too few. Rows have no children, hence 0 below a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(columns);
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const
{
    // Other columns go to the base class unchanged. The path column answers the display role
    // alone, since the base has no field to ask for it.
    if (index.column() != path || role != Qt::DisplayRole)
        return index.column() == path ? QVariant() : QSqlQueryModel::data(index, role);
    // A NULL ParentID reads as 0 and so shows as "/" too.
    const int32_t parent = parentIdAt(index.row());
    if (parent <= 0)
        return QStringLiteral("/");
    return qor::vcl::toQString(getItemPath(parent));
}

QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section == name)
            return QStringLiteral("Name");
        if (section == path)
            return QStringLiteral("Path");
    }
    return QSqlQueryModel::headerData(section, orientation, role);
}

Qt::ItemFlags SearchResultModel::flags(const QModelIndex& index) const
{
    // Without the editable flag a double click opens no cell editor and just reaches
    // DBGridDblClick.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Both readers call the base class's data directly, so data() can use parentIdAt without calling
// itself. A row outside the result gives an invalid index and therefore 0.
int32_t SearchResultModel::idAt(int row) const { return QSqlQueryModel::data(index(row, id)).toInt(); }
int32_t SearchResultModel::parentIdAt(int row) const { return QSqlQueryModel::data(index(row, parentId)).toInt(); }

// ---- The window ----

TSearchForm::TSearchForm()
    : ButtonAdvanced(new QPushButton(QStringLiteral("Advanced"))), ButtonImages(new QPushButton(QStringLiteral("Images"))),
      PageControlAdvanced(new QTabWidget), TabSheetExif(new QWidget), ComboBoxManufacturer(editableList()),
      ComboBoxCamera(editableList()), ComboBoxLens(editableList()),
      ComboBoxExposureProgram(listOf({"<Unknown>", "Not defined", "Manual", "Normal program", "Aperture priority",
                                      "Shutter priority", "Creative program", "Action program", "Portrait mode",
                                      "Landscape mode"})),
      ComboBoxMeteringMode(listOf({"<Unknown>", "Unknown", "Average", "Center-weighted average", "Spot", "Multi-Spot",
                                   "Multi-Segment", "Partial", ""})),
      ComboBoxFlash(listOf({"<Unknown>", "Off", "On", "On, No Red-Eye", "On, Red-Eye"})), EditMinFnumber(new QLineEdit),
      EditMaxFnumber(new QLineEdit), EditMinTime(new QLineEdit), EditMaxTime(new QLineEdit), EditMinIso(new QLineEdit),
      EditMaxIso(new QLineEdit), EditMinFocalLength(new QLineEdit), EditEditMaxFocalLength(new QLineEdit),
      DateTimePickerMinDate(datePicker()), DateTimePickerMinTime(timePicker()), DateTimePickerMaxDate(datePicker()),
      DateTimePickerMaxTime(timePicker()), DBGrid(new QTableView), QuerySearch(new SearchResultModel(this))
{
    setObjectName(QStringLiteral("SearchForm"));
    setWindowTitle(QStringLiteral("Search"));
    // A window of its own: the main window's close ends the program also while it shows.
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_QuitOnClose, false);

    // Push buttons in a dialog are auto-default: with the focus on one of these two, Enter would
    // press it instead of Search.
    ButtonAdvanced->setAutoDefault(false);
    ButtonImages->setAutoDefault(false);
    ButtonImages->setEnabled(false);
    layOutPanel({ButtonAdvanced}, {ButtonImages});

    auto* exif = new QGridLayout(TabSheetExif);
    int line = 0;
    // Adds one line to the Exif grid. A single control spans columns 1 to 4; two or more take one
    // column each, so "ISO Speed:" fills columns 1 and 2 and "Date/Time:" all four.
    const auto row = [&](const char* label, QWidget* first, QWidget* second = nullptr, QWidget* third = nullptr,
                         QWidget* fourth = nullptr) {
        exif->addWidget(new QLabel(QString::fromLatin1(label)), line, 0);
        int column = 1;
        for (QWidget* control : {first, second, third, fourth})
            if (control)
                exif->addWidget(control, line, column++, 1, second ? 1 : 4);
        ++line;
    };
    row("Manufacturer:", ComboBoxManufacturer);
    row("Camera:", ComboBoxCamera);
    row("Lens:", ComboBoxLens);
    row("Exp. Prog.:", ComboBoxExposureProgram);
    row("Metering:", ComboBoxMeteringMode);
    row("Flash:", ComboBoxFlash);
    row("FNumber:", EditMinFnumber, EditMaxFnumber);
    row("Exp. Time;", EditMinTime, EditMaxTime);
    row("ISO Speed:", EditMinIso, EditMaxIso);
    row("Focal Length;", EditMinFocalLength, EditEditMaxFocalLength);
    row("Date/Time:", DateTimePickerMinDate, DateTimePickerMinTime, DateTimePickerMaxDate, DateTimePickerMaxTime);
    // After the eleven rows 0 to 10, line is 11: an empty row that takes the spare height and
    // keeps the others together at the top.
    exif->setRowStretch(line, 1);
    // Exif must stay tab 0, as buildCategoryPages counts the category tabs from 1.
    PageControlAdvanced->addTab(TabSheetExif, QStringLiteral("Exif"));
    PageControlAdvanced->hide();

    DBGrid->setModel(QuerySearch);
    DBGrid->verticalHeader()->hide();
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    DBGrid->hide();

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(Panel1);
    whole->addWidget(PageControlAdvanced, 1);
    whole->addWidget(DBGrid, 2);
    // Takes the free height while both the pages and the grid are hidden, which keeps the panel at
    // the top. With both shown, their stretches of 1 and 2 give the grid the larger share.
    whole->addStretch(0);
    resize(formWidth, formHeight);

    // Qt does not support exceptions that leave a slot, so each handler runs inside runGuarded.
    connect(ButtonSearch, &QPushButton::clicked, this, [this] { frond::runGuarded([this] { ButtonSearchClick(); }); });
    connect(ButtonAdvanced, &QPushButton::clicked, this,
            [this] { frond::runGuarded([this] { ButtonAdvancedClick(); }); });
    connect(ButtonImages, &QPushButton::clicked, this, [this] { frond::runGuarded([this] { ButtonImagesClick(); }); });
    connect(DBGrid, &QTableView::doubleClicked, this, [this] { frond::runGuarded([this] { DBGridDblClick(); }); });
}

TSearchForm::~TSearchForm() = default;

SearchCriteria TSearchForm::criteria() const
{
    SearchCriteria c;
    c.keyword = EditKeyword->text();
    c.manufacturer = ComboBoxManufacturer->currentText();
    c.camera = ComboBoxCamera->currentText();
    c.lens = ComboBoxLens->currentText();
    c.exposureProgram = ComboBoxExposureProgram->currentIndex();
    c.meteringMode = ComboBoxMeteringMode->currentIndex();
    c.flash = ComboBoxFlash->currentIndex();
    c.minFnumber = EditMinFnumber->text();
    c.maxFnumber = EditMaxFnumber->text();
    c.minTime = EditMinTime->text();
    c.maxTime = EditMaxTime->text();
    c.minIso = EditMinIso->text();
    c.maxIso = EditMaxIso->text();
    c.minFocalLength = EditMinFocalLength->text();
    c.maxFocalLength = EditEditMaxFocalLength->text();
    c.minDay = DateTimePickerMinDate->date();
    c.minTimeOfDay = DateTimePickerMinTime->time();
    c.maxDay = DateTimePickerMaxDate->date();
    c.maxTimeOfDay = DateTimePickerMaxTime->time();
    // Relies on categories and attributeControls running in step: i is the same category in both,
    // j the same definition. An edit left empty is passed on as well, with its empty text.
    for (uint32_t i = 0; i < categories.size(); ++i) {
        const CategoryData& category = categories[i];
        for (uint32_t j = 0; j < category.definitions.size(); ++j) {
            const AttrDefinition& definition = category.definitions[j];
            const QLineEdit* edit = attributeControls[i][j].edit;
            c.attributes.push_back({category.id, definition.attrId, definition.type, edit->text()});
        }
    }
    const qor::vcl::UserOrGroup& user = qor::vcl::currentUser;
    // The rights travel with the conditions, so whatever is built from them knows the searcher.
    // The volume is not set here; ButtonSearchClick adds it.
    c.allItems = (user.permissions & qor::vcl::systemAdministration) != 0;
    c.userId = user.id;
    c.groupIds = groupIdsOfList(user.groups);
    return c;
}

void TSearchForm::setResultOpen(bool open)
{
    ButtonImages->setEnabled(open);
    // Closing also drops the rows, so the double click and Images cannot act on those of an
    // earlier search.
    if (!open)
        QuerySearch->clear();
}

void TSearchForm::ButtonSearchClick()
{
    DBGrid->hide();
    // Lets the hiding of the grid reach the screen before the query occupies this thread.
    frond::pumpMessages();
    const frond::WaitCursor waiting;
    setResultOpen(false);
    // Passing true hides the label left by an earlier search; the real answer follows once the
    // rows are counted. This and the closing come before the steps that can fail.
    showWhetherFound(true);

    SearchCriteria wanted = criteria();
    // Any is not passed on: with it selected the other three are unchecked. Without a root,
    // volumeRootId keeps its default.
    if (const ItemPointer root = chosenVolumeRoot(*RadioButtonCompany, *RadioButtonPrivate, *RadioButtonArchive))
        wanted.volumeRootId = root->ID;
    // The statement depends on the database behind this thread's connection, so the engine is
    // found before it is built.
    const SearchEngine engine =
        searchEngineOf(qor::vcl::threadConnection(TLedraDataModule::databaseName).driverName());
    const SearchStatement statement = buildSearch(wanted, engine);
    const QByteArray sql = statement.sql().toLatin1();
    // All rows fetched, so that the read is over and Images sees the whole result.
    qor::vcl::fillQueryModel(*QuerySearch, TLedraDataModule::databaseName, sql.constData(), searchValues(statement));
    // Both ids stay in the model for idAt and parentIdAt and are hidden from view only.
    DBGrid->setColumnHidden(SearchResultModel::id, true);
    DBGrid->setColumnHidden(SearchResultModel::parentId, true);
    // Name 64 characters wide; Path takes the rest of the grid's width.
    DBGrid->setColumnWidth(SearchResultModel::name, DBGrid->fontMetrics().averageCharWidth() * 64);
    setResultOpen(true);
    showWhetherFound(QuerySearch->rowCount() > 0);
    DBGrid->show();
    frond::pumpMessages();
}

void TSearchForm::ButtonAdvancedClick()
{
    if (PageControlAdvanced->isVisible()) {
        PageControlAdvanced->hide();
        return;
    }
    const frond::WaitCursor waiting;
    const SearchCriteria searcher = criteria();
    const std::pair<QComboBox*, ExifList> lists[] = {{ComboBoxManufacturer, ExifList::manufacturers},
                                                      {ComboBoxCamera, ExifList::cameras},
                                                      {ComboBoxLens, ExifList::lenses}};
    // A filled list holds at least "<Unknown>", so each is read from the database once, even if no
    // name came back.
    for (const auto& [box, list] : lists)
        if (box->count() == 0)
            fillFrom(*box, buildExifList(list, searcher));
    // Runs before the pages are shown, so a failure leaves them hidden and the next click starts
    // the same work again.
    buildCategoryPages();
    PageControlAdvanced->show();
}

void TSearchForm::buildCategoryPages()
{
    qor::vcl::Query table(TLedraDataModule::databaseName, SearchFormSql::categoriesByName);
    table.open();
    // The names are collected first, so that reading them is over before loadCategory is called
    // for one of them.
    std::vector<qor::STRING> names;
    while (table.next())
        names.push_back(table.getText("NAME"));
    // A tab per category in the statement's order, after "Exif"; pages already built
    // keep their edits and what was typed there.
    int tab = 1;
    for (const qor::STRING& name : names) {
        const QString title = qor::vcl::toQString(name);
        // Looks from the last tab down to 1; ending at 0, the Exif tab, means there is no page
        // yet. With tabs Exif, A, C and names A, B, C: A is found at 1, so tab becomes 2; B is
        // inserted there and moves C to 3, where it is found next.
        int built = PageControlAdvanced->count() - 1;
        while (built > 0 && PageControlAdvanced->tabText(built) != title)
            --built;
        if (built > 0) {
            tab = built + 1;
            continue;
        }
        auto* page = new QWidget;
        auto* scroll = new QScrollArea(page);
        auto* fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(scroll);
        auto* rows = new AttributeRows;
        scroll->setWidgetResizable(true);
        scroll->setWidget(rows);
        PageControlAdvanced->insertTab(tab++, page, title);
        // Asking for the element at size() appends one. These lists follow creation, not the tabs:
        // in the example B is tab 2 but the third category made, so a tab number must not be used
        // as their index.
        pages.elementAt(pages.size()) = page;

        CategoryData& category = categories.elementAt(categories.size());
        loadCategory(name, category, 0, 0);
        std::vector<DefinitionControls>& shown = attributeControls.emplace_back();
        int y = rowTop;
        // Only a starting width, as the new page may not have its final size yet; AttributeRows
        // corrects the edits when it is resized.
        const int width = scroll->viewport()->width();
        // Rows begin at 8 and step by 24, so the third definition sits at 56.
        for (uint32_t i = 0; i < category.definitions.size(); ++i, y += rowStep) {
            AttrDefinition& definition = category.definitions.elementAt(i);
            auto* label = new QLabel(qor::vcl::toQString(definition.name) + QLatin1Char(':'), rows);
            label->setGeometry(labelLeft, y, labelWidth, rowHeight);
            auto* edit = new QLineEdit(rows);
            edit->setGeometry(editLeft, y, width - editMargin, rowHeight);
            rows->edits.push_back(edit);
            // Appends the definition's one value row. The typed text stays in the edit, where
            // criteria() reads it.
            definition.values.elementAt(definition.values.size());
            shown.push_back({label, edit});
        }
        // The rows are placed by hand without a layout, so the scroll area learns their height
        // only from this minimum: 80 for three definitions.
        rows->setMinimumHeight(y);
    }
}

void TSearchForm::DBGridDblClick()
{
    const int row = DBGrid->currentIndex().row();
    // There is no current row, hence -1, while nothing in the grid has been selected.
    if (row < 0)
        return;
    // Only the folder is loaded; the row's own item is passed on by its id.
    const ItemPointer parent = loadItem(QuerySearch->parentIdAt(row));
    if (!parent)
        return;
    showInMainWindow(parent.get(), QuerySearch->idAt(row));
}

void TSearchForm::ButtonImagesClick()
{
    // A disabled button sends no click, so this matters for direct calls, when no result is open.
    if (!ButtonImages->isEnabled())
        return;
    // Freed here when nothing is found or a failure leaves, else by its close.
    std::unique_ptr<TImageBrowserForm> browser = imageBrowsers().make();
    int added = 0;
    for (int row = 0; row < QuerySearch->rowCount(); ++row) {
        const ItemPointer item = loadItem(QuerySearch->idAt(row));
        bool shown = false;
        // A missing item makes both casts null, so its row adds nothing, just like an item that is
        // neither a file nor a file reference.
        if (auto* file = dynamic_cast<THE_FILE*>(item.get()))
            shown = browser->addFileVersion(*file);
        else if (auto* reference = dynamic_cast<THE_FILE_REF*>(item.get()))
            shown = browser->addPicture(item->ID, reference->getPath(nullptr), nullptr);
        added += shown ? 1 : 0;
    }
    if (added == 0) {
        // The empty browser goes before the message appears, not after the user has answered it.
        browser.reset();
        frond::messageBox({QString::fromLatin1(refusalText(Refusal::noImages)), QStringLiteral("Image Browser"),
                           frond::buttonOk, frond::BoxIcon::error});
        return;
    }
    browser->setWindowTitle(QStringLiteral("Search Result"));
    browser->show();
    browser->activateWindow();
    browser->raise();
    static_cast<void>(browser.release()); // its close frees it from here on
}

void TSearchForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Qt sends this event when the window gains and when it loses activation; only the gain
    // counts. With hidden pages nothing is needed, as ButtonAdvancedClick builds missing ones
    // before showing them.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !PageControlAdvanced->isVisible())
        return;
    // A failure here shows with the next search: a box would hand the activation back
    // to this window when it closes, and it would ask again.
    try {
        buildCategoryPages();
    } catch (const std::exception&) {
    }
}

void TSearchForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Position and focus are then left as the user had them.
    if (event->spontaneous())
        return;
    centreOnMainWindow(*this);
    EditKeyword->setFocus();
}

TSearchForm& searchForm()
{
    return madeOnFirstUse<TSearchForm>();
}
