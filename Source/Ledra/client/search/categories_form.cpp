/*
 * Joins a table of categories walked through a DataSet, a CategoryEditor that holds the
 * definitions of the current category, and the widgets. A user's edit runs through handle, which
 * guards the handler, lets the editor change its state and then has showDefinitions copy that
 * state back into the controls. A move to another category passes beforeScroll, where the save
 * question is put, and then afterScroll, which shows the new category. The table model lives from
 * FormShow to closeTable, which detaches the grid and the DataSet before freeing it.
 */
#include "Source/Ledra/client/search/categories_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>
#include <utility>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/data_set_cell_delegate.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/search/categories_table.h"
#include "frond/exception_box.h"
#include "qor/vcl/database.h"
#include "qor/vcl/qt_text.h"

using qor::vcl::fromQString;
using qor::vcl::toQString;

namespace {

constexpr const char* idColumn = "ID";
constexpr const char* nameColumn = "NAME";
constexpr const char* maxAttrIdColumn = "MAX_ATTR_ID";
// The longest name a row holds.
constexpr int nameSize = 255;

// The editor of a definition's name: at most nameSize characters.
QLineEdit* nameEditor(QWidget* editor)
{
    // An editor that is not a line edit gives null here, and createEditor then returns it without
    // a length limit or a connection.
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line)
        line->setMaxLength(nameSize);
    return line;
}

// The definitions' names: each change of the text is handed on as it is typed, with
// the cell's row; the grid shows the names that result, so the editor's text is not
// set again while it is the cell's.
class DefinitionNameDelegate : public QStyledItemDelegate {
public:
    using Typed = std::function<void(int row, const QString& text)>;

    DefinitionNameDelegate(Typed typed, QObject* parent) : QStyledItemDelegate(parent), typed(std::move(typed)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (QLineEdit* line = nameEditor(editor)) {
            // The row is fixed when the editor opens, so the text goes to the definition the
            // editing began on, whatever row is current later.
            const int row = index.row();
            // textEdited is sent for typing but not for setText, so filling the editor in
            // setEditorData does not come back as a change.
            QObject::connect(line, &QLineEdit::textEdited, line, [this, row](const QString& text) { typed(row, text); });
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        // Each typed letter goes to the editor object and returns through showDefinitions as a
        // changed cell, which makes the view call this for the open editor. Setting the same text
        // again would throw the cursor to the end in the middle of a word.
        if (!line || line->text() != index.data(Qt::EditRole).toString())
            QStyledItemDelegate::setEditorData(editor, index);
    }

    // Empty because the text was handed on while it was typed; the base method would write it into
    // the cell once more when the editor closes.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    Typed typed;
};

QPushButton* button(const char* caption) { return new QPushButton(QString::fromLatin1(caption)); }

} // namespace

TCategoriesForm::TCategoriesForm(QWidget* parent)
    : QDialog(parent), TableCategories(new DataSet(this)),
      DBNavigator1(new RecordNavigator), DBGrid1(new QTableView), ComboBoxCatVersion(new QComboBox),
      ButtonPurgeVersions(button("Purge Versions")), StringGridAttributes(new QTableWidget(1, 1)),
      LabelType(new QLabel(QStringLiteral("Type"))), ComboBoxType(new QComboBox),
      LabelMinCount(new QLabel(QStringLiteral("Min Count:"))), EditMinCount(new QLineEdit),
      LabelMaxCount(new QLabel(QStringLiteral("Max. Count"))), EditMaxCount(new QLineEdit),
      CheckBoxRequired(new QCheckBox(QStringLiteral("Required"))), ButtonUp(button("Up")), ButtonDown(button("Down")),
      ButtonNew(button("New")), ButtonRemove(button("Remove")), ButtonSave(button("Save"))
{
    setWindowTitle(QStringLiteral("Categories"));
    DBNavigator1->setDataSet(TableCategories);
    // setItemDelegate does not take ownership, so the grid is given as the delegate's parent to
    // have it deleted with the grid.
    DBGrid1->setItemDelegate(new DataSetCellDelegate(*TableCategories, {{nameColumn, nameSize}}, DBGrid1));
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setMinimumWidth(200);
    TableCategories->bindGrid(DBGrid1);

    StringGridAttributes->horizontalHeader()->hide();
    StringGridAttributes->verticalHeader()->hide();
    StringGridAttributes->horizontalHeader()->setStretchLastSection(true);
    StringGridAttributes->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridAttributes->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed);
    // Typing passes through handle like the other edits, so the grid and the buttons follow each
    // letter.
    StringGridAttributes->setItemDelegate(new DefinitionNameDelegate(
        [this](int row, const QString& text) { handle([&] { StringGridAttributesSetEditText(row, text); }); },
        StringGridAttributes));
    StringGridAttributes->setMinimumSize(200, 240);
    // The entries stand in the order of typeNames, so an entry's index is the type number that
    // setType receives and showDefinitions selects.
    for (const char* type : CategoryEditor::typeNames)
        ComboBoxType->addItem(QString::fromLatin1(type));
    ComboBoxCatVersion->setMinimumContentsLength(6);

    auto* left = new QVBoxLayout;
    left->addWidget(DBNavigator1);
    left->addWidget(DBGrid1, 1);

    auto* versions = new QHBoxLayout;
    versions->addWidget(ComboBoxCatVersion);
    versions->addWidget(ButtonPurgeVersions);
    versions->addStretch();

    auto* fields = new QFormLayout;
    fields->addRow(LabelType, ComboBoxType);
    fields->addRow(LabelMinCount, EditMinCount);
    fields->addRow(LabelMaxCount, EditMaxCount);
    fields->addRow(CheckBoxRequired);
    auto* listButtons = new QGridLayout;
    listButtons->addWidget(ButtonUp, 0, 0);
    listButtons->addWidget(ButtonDown, 0, 1);
    listButtons->addWidget(ButtonNew, 1, 0);
    listButtons->addWidget(ButtonRemove, 1, 1);
    auto* properties = new QVBoxLayout;
    properties->addLayout(fields);
    properties->addLayout(listButtons);
    properties->addStretch();
    properties->addWidget(ButtonSave);

    auto* definitions = new QHBoxLayout;
    definitions->addWidget(StringGridAttributes, 1);
    definitions->addLayout(properties);
    auto* right = new QVBoxLayout;
    right->addLayout(versions);
    right->addLayout(definitions, 1);

    // The widgets were made without a parent; they become the dialog's children, and are deleted
    // with it, once the nested layouts are added to this one.
    auto* whole = new QHBoxLayout(this);
    whole->addLayout(left, 1);
    whole->addLayout(right, 2);

    // These hooks are not wrapped in handle: an exception, such as a failed save in beforeScroll,
    // has to leave the hook and reach the DataSet that called it.
    TableCategories->afterInsert = [this] { TableCategoriesAfterInsert(); };
    TableCategories->beforeScroll = [this] { TableCategoriesBeforeScroll(); };
    TableCategories->afterScroll = [this] { TableCategoriesAfterScroll(); };
    // The key is noted before the post so that afterPost can give the editor the old and the new
    // key together.
    TableCategories->beforePost = [this] { postingId = TableCategories->field(idColumn).toInt(); };
    TableCategories->afterPost = [this] {
        editor.categoryKeyChanged(postingId, TableCategories->field(idColumn).toInt());
    };
    // A save posts a pending change of the category row first.
    editor.beforeSave = [this] {
        // In other states the row has no change waiting and the save goes straight on to the
        // definitions.
        if (TableCategories->state() == DataSet::editing || TableCategories->state() == DataSet::inserting)
            TableCategories->post();
    };

    // activated is sent for the user's choice and not for setCurrentIndex, so showDefinitions can
    // set the box without a guard.
    connect(ComboBoxCatVersion, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { handle([&] { ComboBoxCatVersionChange(index); }); });
    // currentCellChanged is also sent when the program moves the cell, so the showing flag has to
    // filter out the moves showDefinitions makes itself.
    connect(StringGridAttributes, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!showing)
            handle([&] { StringGridAttributesSelectCell(row); });
    });
    // The property controls' signals that only the user's edits send.
    connect(ComboBoxType, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { handle([&] { ComboBoxTypeChange(index); }, false); });
    // The false leaves the property controls as they are after the edit. A refill would replace
    // the half-typed count with the stored count's text and move the cursor while the user is
    // typing.
    connect(EditMinCount, &QLineEdit::textEdited, this,
            [this](const QString& text) { handle([&] { EditMinCountChange(text); }, false); });
    connect(EditMaxCount, &QLineEdit::textEdited, this,
            [this](const QString& text) { handle([&] { EditMaxCountChange(text); }, false); });
    connect(CheckBoxRequired, &QCheckBox::clicked, this,
            [this](bool checked) { handle([&] { CheckBoxRequiredClick(checked); }, false); });
    const std::pair<QPushButton*, void (TCategoriesForm::*)()> buttons[] = {
        {ButtonUp, &TCategoriesForm::ButtonUpClick},
        {ButtonDown, &TCategoriesForm::ButtonDownClick},
        {ButtonNew, &TCategoriesForm::ButtonNewClick},
        {ButtonRemove, &TCategoriesForm::ButtonRemoveClick},
        {ButtonSave, &TCategoriesForm::ButtonSaveClick},
        {ButtonPurgeVersions, &TCategoriesForm::ButtonPurgeVersionsClick},
    };
    // The handler is captured with an initializer because a structured binding cannot be captured
    // by its plain name before C++20.
    for (const auto& [clicked, handler] : buttons)
        connect(clicked, &QPushButton::clicked, this, [this, handler = handler] { handle([&] { (this->*handler)(); }); });
    // Gives the controls the empty editor's texts and enabled states before the first showing.
    showDefinitions();
}

// The table model is a member and is destroyed before the child widgets are, so the grid and the
// DataSet must let go of it here first.
TCategoriesForm::~TCategoriesForm() { closeTable(); }

void TCategoriesForm::handle(const std::function<void()>& handler, bool refillProperties)
{
    // The state is shown again after a failure too, so the controls return to what the editor
    // holds instead of keeping a refused edit.
    frond::runGuarded(handler);
    showDefinitions(refillProperties);
}

// ---- Showing and closing ----

void TCategoriesForm::FormShow()
{
    // The old table goes and the editor is cleared before the new table opens, so changes left
    // from an earlier showing cannot raise the save question for the first row.
    closeTable();
    editor.clear();
    categoriesTable = makeCategoriesTable(qor::vcl::threadConnection(TLedraDataModule::databaseName));
    categoriesTable->setHeaderData(categoriesTable->fieldIndex(QLatin1String(nameColumn)), Qt::Horizontal,
                                   QStringLiteral("Name"));
    TableCategories->setTable(categoriesTable.get());
    // setModel gives the grid a new selection model, so the connection below must come after it
    // and be made again at each showing.
    DBGrid1->setModel(categoriesTable.get());
    for (const char* hidden : {idColumn, maxAttrIdColumn})
        DBGrid1->setColumnHidden(categoriesTable->fieldIndex(QLatin1String(hidden)), true);
    // Choosing a row in the grid moves the table there (the question and a post first).
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // When the table moved first, showCurrentRow sets the grid to the same row and the
                // signal ends here; without this test the two would keep calling each other.
                if (current.row() == TableCategories->row())
                    return;
                showingFailure([&] { TableCategories->moveTo(current.row()); });
                showCurrentRow(); // back on the table's row when the move was refused
            });
    TableCategories->open();
    raise();
    activateWindow();
}

void TCategoriesForm::FormClose()
{
    // An exception from the save leaves before closeTable, so the table stays open for the window
    // that done keeps on the screen.
    editor.checkSave();
    closeTable();
}

void TCategoriesForm::closeTable()
{
    // FormShow, FormClose and the destructor all call this, so a second call in a row has to do
    // nothing.
    if (!categoriesTable)
        return;
    TableCategories->setTable(nullptr);
    // A view does not delete its old selection model when the model changes. It is fetched before
    // setModel, since afterwards the view no longer returns it; deleting it also drops the row
    // connection made in FormShow.
    QItemSelectionModel* selection = DBGrid1->selectionModel();
    DBGrid1->setModel(nullptr);
    delete selection;
    // Freed last, when neither the DataSet nor the grid refers to it.
    categoriesTable.reset();
}

void TCategoriesForm::showEvent(QShowEvent* event)
{
    centreOnMainWindow(*this);
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Running FormShow then would discard the unsaved edits.
    if (!event->spontaneous())
        handle([this] { FormShow(); });
}

// Escape and the title bar's close button arrive here as well, through QDialog's reject, so the
// save question cannot be passed by.
void TCategoriesForm::done(int result)
{
    bool closed = false;
    frond::runGuarded([&] {
        // The flag is set after FormClose, so it stays false when that throws; the dialog then
        // remains open and shows its state again.
        FormClose();
        closed = true;
    });
    if (closed)
        QDialog::done(result);
    else
        showDefinitions();
}

void TCategoriesForm::showCurrentRow()
{
    const int row = TableCategories->row();
    // Nothing to do without a table or a current row, or when the grid already stands on that row.
    if (!categoriesTable || row < 0 || row == DBGrid1->currentIndex().row())
        return;
    DBGrid1->setCurrentIndex(categoriesTable->index(row, categoriesTable->fieldIndex(QLatin1String(nameColumn))));
}

// ---- The category rows ----

void TCategoriesForm::TableCategoriesAfterInsert()
{
    TableCategories->setField(idColumn, CategoryEditor::newCategoryId());
    TableCategories->setField(maxAttrIdColumn, 0);
    const QModelIndex name = categoriesTable->index(TableCategories->row(), categoriesTable->fieldIndex(QLatin1String(nameColumn)));
    // The DataSet is already on the new row, so the grid's row signal finds both equal and starts
    // no move; the name cell then opens for typing.
    DBGrid1->setCurrentIndex(name);
    DBGrid1->edit(name);
}

void TCategoriesForm::TableCategoriesBeforeScroll() { editor.checkSave(); }

void TCategoriesForm::TableCategoriesAfterScroll()
{
    const int id = TableCategories->field(idColumn).toInt();
    // A scroll that ends on the category already shown leaves the editor alone, and with it the
    // definition edits not yet saved.
    if (!editor.isShowing(id))
        editor.showCategory(id);
    showCurrentRow();
    // A scroll can start from the navigator or the grid, outside handle, so the definitions are
    // shown from here.
    showDefinitions();
}

// ---- The definitions ----

void TCategoriesForm::ComboBoxCatVersionChange(int index) { editor.chooseVersion(index); }

void TCategoriesForm::StringGridAttributesSelectCell(int row) { editor.selectDefinition(row); }

void TCategoriesForm::StringGridAttributesSetEditText(int row, const QString& text)
{
    editor.setName(row, fromQString(text));
}

// This and the forwarders below change the editor and show nothing themselves; handle does that
// after them.
void TCategoriesForm::ComboBoxTypeChange(int index) { editor.setType(index); }
void TCategoriesForm::EditMinCountChange(const QString& text) { editor.setMinCount(fromQString(text)); }
void TCategoriesForm::EditMaxCountChange(const QString& text) { editor.setMaxCount(fromQString(text)); }
void TCategoriesForm::CheckBoxRequiredClick(bool checked) { editor.setRequired(checked); }
void TCategoriesForm::ButtonUpClick() { editor.moveUp(); }
void TCategoriesForm::ButtonDownClick() { editor.moveDown(); }
void TCategoriesForm::ButtonNewClick() { editor.addDefinition(); }
void TCategoriesForm::ButtonRemoveClick() { editor.removeDefinition(); }
void TCategoriesForm::ButtonSaveClick() { editor.save(); }
void TCategoriesForm::ButtonPurgeVersionsClick() { editor.purgeVersions(); }

void TCategoriesForm::showDefinitions(bool refillProperties)
{
    showing = true;
    QStringList versions;
    for (int32_t version : editor.versions())
        versions.append(QString::number(version));
    QStringList listed;
    for (int entry = 0; entry < ComboBoxCatVersion->count(); ++entry)
        listed.append(ComboBoxCatVersion->itemText(entry));
    // The list is rebuilt when it differs, as when a save turns 2, 1 into 3, 2, 1; otherwise the
    // entries stay untouched.
    if (listed != versions) {
        ComboBoxCatVersion->clear();
        ComboBoxCatVersion->addItems(versions);
    }
    // Comes after the rebuild because clear drops the current index.
    ComboBoxCatVersion->setCurrentIndex(editor.chosenVersion());

    StringGridAttributes->setRowCount(editor.rowCount());
    for (int row = 0; row < editor.rowCount(); ++row) {
        const QString text = toQString(editor.rowText(row));
        // Rows that setRowCount has just added have no item yet. A cell whose text is already
        // right is not written, so it sends no change to the view.
        QTableWidgetItem* cell = StringGridAttributes->item(row, 0);
        if (!cell)
            StringGridAttributes->setItem(row, 0, new QTableWidgetItem(text));
        else if (cell->text() != text)
            cell->setText(text);
    }
    // The cell is set when the editor has a selection in another row. Without a selection the grid
    // keeps its own current row, and gets row 0 if it has none.
    if (editor.selectedRow() >= 0 && StringGridAttributes->currentRow() != editor.selectedRow())
        StringGridAttributes->setCurrentCell(editor.selectedRow(), 0);
    else if (StringGridAttributes->currentRow() < 0)
        StringGridAttributes->setCurrentCell(0, 0); // typing goes into "<EMPTY>"

    const AttrDefinition* definition = editor.selected();
    if (definition && refillProperties) {
        // A type number beyond the known names selects index -1, an empty box. None of these
        // setters sends the signals connected in the constructor (activated, textEdited, clicked),
        // so filling the controls does not change the definition.
        ComboBoxType->setCurrentIndex(definition->type < CategoryEditor::typeCount ? definition->type : -1);
        EditMinCount->setText(toQString(CategoryEditor::countText(definition->minCount)));
        EditMaxCount->setText(toQString(CategoryEditor::countText(definition->maxCount)));
        CheckBoxRequired->setChecked(definition->required);
    }
    // Enabling runs even when the properties are not refilled, so the Save button can follow the
    // first letter typed into a count.
    for (QWidget* property : std::initializer_list<QWidget*>{ComboBoxType, EditMinCount, EditMaxCount, CheckBoxRequired})
        property->setEnabled(editor.propertiesEnabled());
    ButtonUp->setEnabled(editor.upEnabled());
    ButtonDown->setEnabled(editor.downEnabled());
    ButtonRemove->setEnabled(editor.removeEnabled());
    ButtonSave->setEnabled(editor.saveEnabled());
    showing = false;
}

TCategoriesForm& categoriesForm()
{
    return madeOnFirstUse<TCategoriesForm>();
}
