/*
 * Shows and edits an item's attribute values, one tab for each category, and saves them. Showing
 * the window runs FormShow, which loads the attached categories and builds their rows; the other
 * handlers change pages and rows in memory until ButtonSaveClick checks and stores them. The
 * vectors categoryNames, tabSheets, categories and pageControls run parallel to the tabs, so one
 * page index fits them all and each change must keep them in step. Edited values live in the
 * controls, while the definitions' value arrays give the initial values and the number of rows.
 */
#include "Source/Ledra/client/search/attributes_form.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "Source/Ledra/client/core/thread_ledra.h"
#include "Source/Ledra/repository/folders/folder.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/search/attribute_values_statements.h"
#include "Source/Ledra/client/search/attributes_jobs.h"
#include "Source/Ledra/search/category_editor.h"
#include "frond/exception_box.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"

using qor::STRING;
using qor::vcl::fromQString;
using qor::vcl::Query;
using qor::vcl::toQString;

namespace {

// What a right-anchored control keeps when its scroll box changes width: the value
// control its width, the buttons their place, each by the change.
constexpr const char* anchorProperty = "ledraAnchor";
// The values start at 1 because an unset property converts to 0, which leaves a control such as a
// label where it is.
constexpr int stretchAnchor = 1;
constexpr int moveAnchor = 2;

// Keeps the right-anchored controls of a scroll box at its right edge.
class RightAnchors : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* box = static_cast<QWidget*>(watched);
            const int dx = static_cast<QResizeEvent*>(event)->size().width() -
                           static_cast<QResizeEvent*>(event)->oldSize().width();
            // A first resize event carries an invalid old size of width -1; taking 500 - (-1) =
            // 501 as the change would throw the controls off the box. From 500 to 540 the change
            // is 40, so the value control grows by 40 and both buttons move right by 40.
            if (dx != 0 && static_cast<QResizeEvent*>(event)->oldSize().width() >= 0)
                for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    const int anchor = child->property(anchorProperty).toInt();
                    if (anchor == stretchAnchor)
                        child->resize(child->width() + dx, child->height());
                    else if (anchor == moveAnchor)
                        child->move(child->x() + dx, child->y());
                }
        }
        // The event is only observed; returning true would keep it from the box itself.
        return false;
    }
};

// The newest stored version of the category, 0 without definitions.
int32_t newestVersion(int32_t categoryId)
{
    Query query(STRING(TLedraDataModule::databaseName), AttributeValueSql::newestVersion);
    query.setInteger("theCategory", categoryId);
    query.open();
    // A row alone is not enough, since its value can be null; both cases give 0, which makes no
    // page look outdated in ComboBoxCategoriesChange.
    return query.next() && !query.isNull(0) ? query.getInteger(0) : 0;
}

} // namespace

TAttributesForm::TAttributesForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Attributes"));
    resize(520, 400);
    ComboBoxCategories = new QComboBox(this);
    ButtonAdd = new QPushButton(QStringLiteral("Add"), this);
    ButtonRemove = new QPushButton(QStringLiteral("Remove"), this);
    ButtonUpgrade = new QPushButton(QStringLiteral("Upgrade"), this);
    ButtonApplyDown = new QPushButton(QStringLiteral("Apply Down"), this);
    PageControl = new QTabWidget(this);
    ButtonSave = new QPushButton(QStringLiteral("Save"), this);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonSave->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(ComboBoxCategories, 1);
    for (QPushButton* button : {ButtonAdd, ButtonRemove, ButtonUpgrade, ButtonApplyDown})
        top->addWidget(button);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ButtonSave);
    bottom->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PageControl, 1);
    layout->addLayout(bottom);

    // The signal activated comes only from the user's choice, not from setCurrentIndex, so
    // PageControlChange can set the entry without running this handler a second time. The handlers
    // run inside runGuarded because an exception must not pass through Qt's event loop.
    connect(ComboBoxCategories, &QComboBox::activated, this,
            [this] { frond::runGuarded([this] { ComboBoxCategoriesChange(); }); });
    connect(PageControl, &QTabWidget::currentChanged, this,
            [this] { frond::runGuarded([this] { PageControlChange(); }); });
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { frond::runGuarded([this] { ButtonAddClick(); }); });
    connect(ButtonRemove, &QPushButton::clicked, this, [this] { frond::runGuarded([this] { ButtonRemoveClick(); }); });
    connect(ButtonUpgrade, &QPushButton::clicked, this,
            [this] { frond::runGuarded([this] { ButtonUpgradeClick(); }); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { frond::runGuarded([this] { ButtonSaveClick(); }); });
    connect(ButtonApplyDown, &QPushButton::clicked, this,
            [this] { frond::runGuarded([this] { ButtonApplyDownClick(); }); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TAttributesForm::~TAttributesForm() = default;

void TAttributesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Loading again then would throw away what the user has typed.
    if (!event->spontaneous())
        frond::runGuarded([this] { FormShow(); });
}

// ---- Pages ----

void TAttributesForm::clearPages()
{
    // Removing a tab changes the current one, and PageControlChange would then run on vectors that
    // still describe deleted pages.
    const QSignalBlocker blocker(PageControl);
    while (PageControl->count() > 0) {
        QWidget* page = PageControl->widget(0);
        // removeTab only takes the page out of the tab widget, so the page is deleted here, and
        // its rows and event filter go with it.
        PageControl->removeTab(0);
        delete page;
    }
    categoryNames.clear();
    tabSheets.clear();
    categories.clear();
    pageControls.clear();
}

// Makes an empty page and fills categoryNames and tabSheets only. The caller must then append to
// categories and pageControls before calling createCategoryControls or letting a tab signal
// through.
QScrollArea* TAttributesForm::addPage(const STRING& name)
{
    auto* page = new QWidget;
    auto* scrollBox = new QScrollArea(page);
    scrollBox->setFrameShape(QFrame::NoFrame);
    scrollBox->setWidgetResizable(true);
    scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* box = new QWidget;
    scrollBox->setWidget(box);
    auto* fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scrollBox);
    // The box takes the area's width now, so that rows made before the page shows
    // stand where they will be seen.
    box->resize(PageControl->width() > 0 ? PageControl->contentsRect().width() : width(), box->height());
    // The box owns its filter, so both go together.
    box->installEventFilter(new RightAnchors(box));
    {
        // The first tab added becomes current at once. Its signal would reach
        // ComboBoxCategoriesChange, which finds the name but would index categories before the
        // caller has appended the entry.
        const QSignalBlocker blocker(PageControl);
        PageControl->addTab(page, toQString(name));
    }
    categoryNames.push_back(name);
    tabSheets.push_back(page);
    return scrollBox;
}

// Gives the widget inside the scroll area, which is the direct parent of the page's labels, value
// controls and buttons.
QWidget* TAttributesForm::boxOf(int page) const
{
    return tabSheets[static_cast<std::size_t>(page)]->findChild<QScrollArea*>()->widget();
}

int TAttributesForm::pageOf(const STRING& name) const
{
    // Searches from the end, so that of two equal names the later page is found; -1 means that the
    // category has no page.
    for (int i = static_cast<int>(categoryNames.size()) - 1; i >= 0; --i)
        if (categoryNames[static_cast<std::size_t>(i)] == name)
            return i;
    return -1;
}

// Builds the page's rows from categories[page] and replaces the control entries in
// pageControls[page]. It deletes no old widgets, so a caller that rebuilds a page must do that
// first.
void TAttributesForm::createCategoryControls(int page, QScrollArea* scrollBox)
{
    QWidget* box = scrollBox->widget();
    CategoryData& data = categories[static_cast<std::size_t>(page)];
    std::vector<DefinitionControls>& shown = pageControls[static_cast<std::size_t>(page)];
    shown.assign(data.definitions.size(), DefinitionControls());
    int rowTop = firstRowTop;
    for (uint32_t d = 0; d < data.definitions.size(); ++d) {
        AttrDefinition& definition = data.definitions.elementAt(d);
        auto* label =
            new QLabel(toQString(definition.name) + (definition.required ? QStringLiteral(" *:") : QStringLiteral(":")),
                       box);
        label->setGeometry(labelLeft, rowTop, labelWidth, controlHeight);
        label->show();
        shown[d].label = label;
        const int32_t rows = rowCountOf(definition);
        // Asking for the element just past the end makes the array grow by one empty value. Thus
        // each row on the screen has a value behind it, and the two can be addressed by the same
        // index.
        while (static_cast<int32_t>(definition.values.size()) < rows)
            definition.values.elementAt(definition.values.size());
        for (uint32_t v = 0; v < definition.values.size(); ++v) {
            shown[d].rows.push_back(createValueControls(box, definition, definition.values[v], rows, rowTop));
            // The row position runs on across definitions: with two values in the first and one in
            // the second, the rows stand at firstRowTop plus 0, 1 and 2 times rowStep, and the box
            // needs firstRowTop + 3 * rowStep. fitBox computes the same height from the counts.
            rowTop += rowStep;
        }
    }
    box->setMinimumHeight(rowTop);
}

// Makes one row at rowTop, laid out for the box's present width; RightAnchors adjusts it from then
// on. The control's class follows the definition's type, and takeSnapshot and ButtonUpgradeClick
// recognise it by that class when they read it back.
TAttributesForm::RowControls TAttributesForm::createValueControls(QWidget* box, const AttrDefinition& definition,
                                                                  const AttributeValue& value, int32_t rowCount,
                                                                  int rowTop)
{
    const int w = box->width();
    QWidget* control = nullptr;
    switch (definition.type) {
    case dateAttribute: {
        auto* picker = new QDateEdit(box);
        picker->setCalendarPopup(true);
        const qor::Date date = value.value.toDate();
        picker->setDate(QDate(date.year, date.month, date.day));
        control = picker;
        break;
    }
    case timeAttribute: {
        auto* picker = new QTimeEdit(box);
        picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        const qor::Time time = value.value.toTime();
        picker->setTime(QTime(time.hour, time.minute, time.second));
        control = picker;
        break;
    }
    default: {
        // Texts, integers and Numbers (formatFloat, which readNumberText reads back).
        control = new QLineEdit(toQString(value.value.toString()), box);
        break;
    }
    }
    control->setGeometry(valueLeft, rowTop, w - valueWidthLess, controlHeight);
    control->setProperty(anchorProperty, stretchAnchor);
    auto* add = new QPushButton(QStringLiteral("+"), box);
    add->setGeometry(w - addLeftLess, rowTop, buttonWidth, controlHeight);
    add->setProperty(anchorProperty, moveAnchor);
    auto* remove = new QPushButton(QStringLiteral("-"), box);
    remove->setGeometry(w - removeLeftLess, rowTop, buttonWidth, controlHeight);
    remove->setProperty(anchorProperty, moveAnchor);
    // The buttons pass themselves and not their row number, because rows inserted or removed later
    // would make a captured number wrong. findValueOfControl looks up the present position at each
    // click.
    connect(add, &QPushButton::clicked, this, [this, add] { frond::runGuarded([this, add] { addValueClick(add); }); });
    connect(remove, &QPushButton::clicked, this,
            [this, remove] { frond::runGuarded([this, remove] { removeValueClick(remove); }); });
    for (QWidget* made : {control, static_cast<QWidget*>(add), static_cast<QWidget*>(remove)}) {
        made->setEnabled(editable);
        // A child added to a parent that is already visible stays hidden until it is shown.
        made->show();
    }
    // This has to follow the loop, whose show() would otherwise bring a hidden button back.
    add->setVisible(addVisible(definition, rowCount));
    remove->setVisible(removeVisible(definition, rowCount));
    // The order is relied on elsewhere: index 0 is the value control, 1 the add button and 2 the
    // remove button.
    return {control, add, remove};
}

// Whether a row offers its buttons depends on how many values the definition has, so after an
// insertion or removal the older rows need refreshing as well.
void TAttributesForm::updateCountButtons(int page, int definition)
{
    const AttrDefinition& def = categories[static_cast<std::size_t>(page)].definitions[static_cast<uint32_t>(definition)];
    const int32_t rows = static_cast<int32_t>(def.values.size());
    for (const RowControls& row :
         pageControls[static_cast<std::size_t>(page)][static_cast<std::size_t>(definition)].rows) {
        row[1]->setVisible(addVisible(def, rows));
        row[2]->setVisible(removeVisible(def, rows));
    }
}

// Searches the rows of all pages for the widget by its pointer. On false the three results are
// left untouched; that happens for a button whose row has already been removed.
bool TAttributesForm::findValueOfControl(QWidget* control, int& page, int& definition, int& valueIndex) const
{
    for (std::size_t p = 0; p < pageControls.size(); ++p) {
        const std::vector<DefinitionControls>& shown = pageControls[p];
        for (std::size_t d = 0; d < shown.size(); ++d) {
            for (std::size_t v = 0; v < shown[d].rows.size(); ++v)
                for (QWidget* held : shown[d].rows[v])
                    if (held == control) {
                        page = static_cast<int>(p);
                        definition = static_cast<int>(d);
                        valueIndex = static_cast<int>(v);
                        return true;
                    }
        }
    }
    return false;
}

// Moves the rows from fromRow on, and with them the later definitions, by dy. With three rows in
// definition 0 and one in definition 1, a shift from row 1 of definition 0 moves its rows 1 and 2
// and the label and row of definition 1.
void TAttributesForm::shiftRows(int page, int definition, int fromRow, int dy)
{
    std::vector<DefinitionControls>& shown = pageControls[static_cast<std::size_t>(page)];
    for (std::size_t d = static_cast<std::size_t>(definition); d < shown.size(); ++d) {
        DefinitionControls& def = shown[d];
        // The definition's own label stays, as it marks the first row, whose place does not
        // change.
        if (static_cast<int>(d) != definition && def.label)
            def.label->move(def.label->x(), def.label->y() + dy);
        const std::size_t first = static_cast<int>(d) == definition ? static_cast<std::size_t>(fromRow) : 0;
        for (std::size_t v = first; v < def.rows.size(); ++v)
            for (QWidget* held : def.rows[v])
                if (held)
                    held->move(held->x(), held->y() + dy);
    }
    // The height comes from the value arrays, not from the controls, so it is right here only if
    // the caller has already changed the values.
    fitBox(page);
}

void TAttributesForm::fitBox(int page)
{
    int rows = 0;
    const CategoryData& data = categories[static_cast<std::size_t>(page)];
    for (uint32_t d = 0; d < data.definitions.size(); ++d)
        rows += static_cast<int>(data.definitions[d].values.size());
    boxOf(page)->setMinimumHeight(firstRowTop + rows * rowStep);
}

// Inserts an empty value at the pressed row's place, which pushes that row down. Pressing it in
// row 1 of three gives four rows, the new one at index 1 and the old rows 1 and 2 at 2 and 3.
void TAttributesForm::addValueClick(QWidget* button)
{
    int page = 0;
    int definition = 0;
    int row = 0;
    if (!findValueOfControl(button, page, definition, row))
        return;
    AttrDefinition& def = categories[static_cast<std::size_t>(page)].definitions.elementAt(
        static_cast<uint32_t>(definition));
    std::vector<RowControls>& rows =
        pageControls[static_cast<std::size_t>(page)][static_cast<std::size_t>(definition)].rows;
    // Read before the shift, since the new row takes the place the pressed row has now.
    const int top = rows[static_cast<std::size_t>(row)][0]->y();
    // The shift comes before the new row is entered in rows, or the new row would be moved along
    // with the others.
    shiftRows(page, definition, row, rowStep);
    const AttributeValue& value = def.values.insertElementAt(AttributeValue(), static_cast<uint32_t>(row));
    rows.insert(rows.begin() + row,
                createValueControls(boxOf(page), def, value, static_cast<int32_t>(def.values.size()), top));
    updateCountButtons(page, definition);
    // Needed again: the fit inside shiftRows still counted the values without the new one.
    fitBox(page);
}

void TAttributesForm::removeValueClick(QWidget* button)
{
    int page = 0;
    int definition = 0;
    int row = 0;
    if (!findValueOfControl(button, page, definition, row))
        return;
    AttrDefinition& def = categories[static_cast<std::size_t>(page)].definitions.elementAt(
        static_cast<uint32_t>(definition));
    std::vector<RowControls>& rows =
        pageControls[static_cast<std::size_t>(page)][static_cast<std::size_t>(definition)].rows;
    // A copy, because the entry is erased below while the remove button is still in use.
    const RowControls removed = rows[static_cast<std::size_t>(row)];
    delete removed[0];
    delete removed[1];
    // The pressed button's click is being handled: it is hidden and goes with the page.
    removed[2]->hide();
    // The value goes before shiftRows is called, so that its fitBox already counts one row less.
    def.values.removeElementAt(static_cast<uint32_t>(row));
    rows.erase(rows.begin() + row);
    // After the erase, index row names the row that followed. Removing row 1 of three moves the
    // old row 2, now at index 1, up by one step; when the last row goes, only the later
    // definitions move.
    shiftRows(page, definition, row, -rowStep);
    updateCountButtons(page, definition);
}

// Copies what the page shows into plain data, so that checking, saving and applying down need no
// access to the controls. Texts are taken as typed and not converted here.
PageSnapshot TAttributesForm::takeSnapshot(int page) const
{
    const CategoryData& data = categories[static_cast<std::size_t>(page)];
    const std::vector<DefinitionControls>& controls = pageControls[static_cast<std::size_t>(page)];
    PageSnapshot snapshot;
    snapshot.categoryId = data.id;
    for (uint32_t d = 0; d < data.definitions.size(); ++d) {
        const AttrDefinition& def = data.definitions[d];
        ShownDefinition shown;
        shown.id = def.id;
        shown.type = def.type;
        shown.required = def.required;
        for (uint32_t v = 0; v < def.values.size(); ++v) {
            // The definition supplies only the number of rows; the content is read from the
            // control, because edits are not written back to def.values.
            QWidget* control = controls[d].rows[v][0];
            ShownValue row;
            if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                row.text = fromQString(edit->text());
            } else if (auto* time = qobject_cast<QTimeEdit*>(control)) {
                const QTime t = time->time();
                // A time row has a fixed date and a date row a zero time, so the part that the
                // control does not show is the same in each row.
                row.moment = {1899, 12, 30, t.hour(), t.minute(), t.second(), 0};
            } else if (auto* date = qobject_cast<QDateEdit*>(control)) {
                const QDate d = date->date();
                row.moment = {d.year(), d.month(), d.day(), 0, 0, 0, 0};
            }
            shown.rows.push_back(row);
        }
        snapshot.definitions.push_back(std::move(shown));
    }
    return snapshot;
}

// ---- Handlers ----

void TAttributesForm::FormShow()
{
    // The cast of a null item also gives null, so without an item the button is hidden just as for
    // an item that is no folder.
    ButtonApplyDown->setVisible(dynamic_cast<THE_FOLDER*>(item.get()) != nullptr);
    clearPages();
    ComboBoxCategories->clear();
    {
        Query names(STRING(TLedraDataModule::databaseName), AttributeValueSql::categoryNames);
        names.open();
        while (names.next())
            ComboBoxCategories->addItem(toQString(names.getText(0)));
    }
    if (itemVersion != 0) {
        editable = false;
    } else {
        // The current version replaces the 0 in itemVersion, and the save uses it. The caller must
        // therefore set 0 again before the next showing, or the window would take the number for a
        // chosen version and open read-only.
        if (item)
            itemVersion = attributeVersionOf(*item);
        editable = true;
    }
    for (QPushButton* button : {ButtonSave, ButtonAdd, ButtonRemove, ButtonUpgrade})
        button->setEnabled(editable);
    if (item) {
        for (const AttachedCategory& attached : attachedCategoriesOf(item->ID, itemVersion)) {
            QScrollArea* scrollBox = addPage(attached.name);
            CategoryData data;
            data.name = attached.name;
            loadAttrDefinitions(attached.id, attached.version, data, item->ID, itemVersion);
            // The data and its control entry are appended before the rows are built, because
            // createCategoryControls looks both up by page index.
            categories.push_back(data);
            pageControls.emplace_back();
            createCategoryControls(static_cast<int>(categories.size()) - 1, scrollBox);
        }
    }
    if (ComboBoxCategories->count() > 0)
        ComboBoxCategories->setCurrentIndex(0);
    // Called directly, because setCurrentIndex does not emit activated and the tab signals were
    // blocked while the pages were added.
    ComboBoxCategoriesChange();
    raise();
    activateWindow();
}

// Sets the buttons by whether the chosen category has a page: without one it can be added, with
// one it can be removed and perhaps upgraded. The tab shown does not change, so the combo box
// follows the tabs but not the other way round.
void TAttributesForm::ComboBoxCategoriesChange()
{
    const int page = pageOf(fromQString(ComboBoxCategories->currentText()));
    if (page < 0) {
        ButtonAdd->setEnabled(editable);
        ButtonRemove->setEnabled(false);
        ButtonUpgrade->setEnabled(false);
        return;
    }
    ButtonAdd->setEnabled(false);
    ButtonRemove->setEnabled(editable);
    const CategoryData& data = categories[static_cast<std::size_t>(page)];
    // A page at version 2 with 3 as the newest can be upgraded, one at 3 cannot. In a read-only
    // window the && spares the query.
    ButtonUpgrade->setEnabled(editable && data.version < newestVersion(data.id));
}

void TAttributesForm::PageControlChange()
{
    const int active = PageControl->currentIndex();
    if (active >= 0) {
        const int entry = ComboBoxCategories->findText(PageControl->tabText(active));
        // A category without an entry in the combo box leaves the selection as it was, and the
        // buttons then go by that selection.
        if (entry >= 0)
            ComboBoxCategories->setCurrentIndex(entry);
    }
    ComboBoxCategoriesChange();
}

void TAttributesForm::ButtonAddClick()
{
    const STRING name = fromQString(ComboBoxCategories->currentText());
    // Refuses when nothing is selected or the category already has a page, since pages are looked
    // up by name.
    if (ComboBoxCategories->currentIndex() < 0 || pageOf(name) >= 0)
        return;
    CategoryData data;
    loadCategory(name, data, 0, 0);
    data.name = name;
    QScrollArea* scrollBox = addPage(name);
    categories.push_back(data);
    pageControls.emplace_back();
    createCategoryControls(static_cast<int>(categories.size()) - 1, scrollBox);
    // Now that all four vectors are filled, the tab signal may run. It does not come when the new
    // page is the first, because that one became current under the blocker in addPage; so the
    // buttons are also set below.
    PageControl->setCurrentWidget(tabSheets.back());
    ButtonAdd->setEnabled(false);
    ButtonRemove->setEnabled(editable);
}

void TAttributesForm::ButtonRemoveClick()
{
    const int page = pageOf(fromQString(ComboBoxCategories->currentText()));
    if (page < 0)
        return;
    // The pointer is taken first, as erasing the vector entry would lose the only index to the
    // page.
    QWidget* sheet = tabSheets[static_cast<std::size_t>(page)];
    tabSheets.erase(tabSheets.begin() + page);
    categories.erase(categories.begin() + page);
    pageControls.erase(pageControls.begin() + page);
    categoryNames.erase(categoryNames.begin() + page);
    {
        // Without the blocker the next tab's signal would move the combo box to another category.
        // It stays on the removed one instead, which fits the button states set below and lets the
        // user add it again.
        const QSignalBlocker blocker(PageControl);
        PageControl->removeTab(PageControl->indexOf(sheet));
    }
    delete sheet;
    ButtonAdd->setEnabled(editable);
    ButtonRemove->setEnabled(false);
    ButtonUpgrade->setEnabled(false);
}

// Rebuilds the page on the newest definitions and carries over what the controls show now, unsaved
// edits included. Nothing is stored until the save.
void TAttributesForm::ButtonUpgradeClick()
{
    const int page = pageOf(fromQString(ComboBoxCategories->currentText()));
    if (page < 0)
        return;
    CategoryData& data = categories[static_cast<std::size_t>(page)];
    CategoryData newest;
    loadCategory(data.name, newest, 0, 0);
    // An id of 0 means that no category was loaded; the page then stays as it is.
    if (newest.id == 0)
        return;
    // Every carried row is read before anything changes: a text that does not convert
    // leaves the page as it was.
    for (uint32_t d = 0; d < data.definitions.size(); ++d) {
        const AttrDefinition& old = data.definitions[d];
        AttrDefinition* target = nullptr;
        for (uint32_t n = 0; n < newest.definitions.size(); ++n)
            if (newest.definitions[n].attrId == old.attrId)
                target = &newest.definitions.elementAt(n);
        // Rows are carried only to the same attribute with the same type. An integer attribute
        // with 3 and 7 keeps both if it is still an integer; if it has become a text or is gone,
        // they are dropped.
        if (!target || target->type != old.type)
            continue;
        for (uint32_t v = 0; v < old.values.size(); ++v) {
            qor::DynamicVar value;
            QWidget* control = pageControls[static_cast<std::size_t>(page)][d].rows[v][0];
            if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                const STRING text = fromQString(edit->text());
                if (old.type == integerAttribute)
                    value = static_cast<long long>(wholeInteger(text));
                else if (old.type == numberAttribute)
                    value = readNumberText(text);
                else
                    value = text;
            } else if (auto* time = qobject_cast<QTimeEdit*>(control)) {
                value = qor::Time(time->time().hour(), time->time().minute(), time->time().second());
            } else if (auto* date = qobject_cast<QDateEdit*>(control)) {
                // This constructor takes the day first, unlike QDate, which takes the year first.
                value = qor::Date(date->date().day(), date->date().month(), date->date().year());
            }
            target->values.elementAt(target->values.size()).value = value;
        }
    }
    QWidget* box = boxOf(page);
    // Clears labels, rows and any remove buttons that were only hidden. The RightAnchors filter is
    // no widget, so this search passes over it and it goes on serving the new rows.
    for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    // Copied out before the assignment below overwrites data, the reference it is read through.
    const STRING name = data.name;
    data = newest;
    data.name = name;
    // Replaces the page's entries in pageControls, which point to deleted widgets until then.
    createCategoryControls(page, tabSheets[static_cast<std::size_t>(page)]->findChild<QScrollArea*>());
    ButtonUpgrade->setEnabled(false);
}

void TAttributesForm::ButtonSaveClick()
{
    if (!editable || !item)
        return;
    std::vector<PageSnapshot> pages;
    // All pages are checked before anything is stored. If page 1 of three has an invalid value,
    // its tab comes to the front, page 2 is not looked at and nothing is saved.
    for (std::size_t p = 0; p < categories.size(); ++p) {
        pages.push_back(takeSnapshot(static_cast<int>(p)));
        if (const std::optional<InvalidValue> invalid = findInvalidValue(pages.back())) {
            // The tab is switched first, because a control on a hidden page cannot take the focus.
            // The vector index serves as tab index, as tabs are added and removed in step with the
            // vectors.
            PageControl->setCurrentIndex(static_cast<int>(p));
            pageControls[p][static_cast<std::size_t>(invalid->definition)].rows[static_cast<std::size_t>(invalid->row)][0]
                ->setFocus();
            // The stored failure goes on to runGuarded in the click handler, and the window stays
            // open for correction.
            std::rethrow_exception(invalid->failure);
        }
    }
    // A category whose page was removed is simply missing from pages.
    saveItemValues(item->ID, itemVersion, pages);
    accept();
}

void TAttributesForm::ButtonApplyDownClick()
{
    if (!item)
        return;
    const STRING name = fromQString(ComboBoxCategories->currentText());
    const int page = pageOf(name);
    // The page decides the direction: a category with a page is applied with the values shown now,
    // saved or not, and one without a page is removed by its id.
    if (page >= 0) {
        runJob(new THREAD_CAT_ADD_APPLY_DOWN(item, takeSnapshot(page)));
        return;
    }
    int32_t categoryId = 0;
    int32_t version = 0;
    findCategory(name, categoryId, version);
    runJob(new THREAD_CAT_REMOVE_APPLY_DOWN(item, categoryId));
}
