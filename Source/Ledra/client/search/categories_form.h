#pragma once
// TCategoriesForm, "Categories": the window in which administrators keep the
// categories (CATEGORIES, edited a row at a time through a navigator and a grid of
// names) and the attribute definitions of the current category, a version at a time.
// Its state and rules are a CategoryEditor (category_editor.h); the handlers hand it
// the user's edits and show its state again, with the property controls set in a way
// that counts as no edit. Every handler's failure goes to the exception box.
//
// Shown modally from the Administration menu, centred on the main window; every
// showing starts without changes on the first category.

#include <QDialog>

#include <functional>
#include <memory>

#include "Source/Ledra/search/category_editor.h"
#include "qor/string.h"

class DataSet;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSqlTableModel;
class QTableView;
class QTableWidget;
class RecordNavigator;

class TCategoriesForm : public QDialog {
public:
    explicit TCategoriesForm(QWidget* parent = nullptr);
    ~TCategoriesForm() override;

    // The state and rules of the window.
    CategoryEditor editor;

    // CATEGORIES in name order (categories_table.h), open while the window shows.
    DataSet* TableCategories;
    RecordNavigator* DBNavigator1;
    // The categories' names ("Name"; ID and MAX_ATTR_ID hidden); typing edits the row.
    QTableView* DBGrid1;
    // The current category's versions, newest first.
    QComboBox* ComboBoxCatVersion;
    QPushButton* ButtonPurgeVersions;
    // One editable column of definition names, "<EMPTY>" without any.
    QTableWidget* StringGridAttributes;
    QLabel* LabelType;
    QComboBox* ComboBoxType;
    QLabel* LabelMinCount;
    QLineEdit* EditMinCount;
    QLabel* LabelMaxCount;
    QLineEdit* EditMaxCount;
    QCheckBox* CheckBoxRequired;
    QPushButton* ButtonUp;
    QPushButton* ButtonDown;
    QPushButton* ButtonNew;
    QPushButton* ButtonRemove;
    QPushButton* ButtonSave;

    // ---- The handlers ----
    // Nothing changed, the table opened on its first category, the window in front.
    // DatabaseError when the table cannot be read.
    void FormShow();
    // The save question, then the table closed. A failure of the save leaves the
    // window open (done refuses to close).
    void FormClose();
    // A new category row: the next key and MAX_ATTR_ID 0.
    void TableCategoriesAfterInsert();
    // The save question before another category becomes current; a failed save keeps
    // the row.
    void TableCategoriesBeforeScroll();
    // The current category row changed: its versions, the newest shown.
    void TableCategoriesAfterScroll();
    void ComboBoxCatVersionChange(int index);
    void StringGridAttributesSelectCell(int row);
    void StringGridAttributesSetEditText(int row, const QString& text);
    void ComboBoxTypeChange(int index);
    void EditMinCountChange(const QString& text);
    void EditMaxCountChange(const QString& text);
    void CheckBoxRequiredClick(bool checked);
    void ButtonUpClick();
    void ButtonDownClick();
    void ButtonNewClick();
    void ButtonRemoveClick();
    // Posts a pending change of the category row (a new category is written first),
    // then saves the definitions as a new version.
    void ButtonSaveClick();
    void ButtonPurgeVersionsClick();

    // Shows the editor's state: the version list, the grid, the enabled controls and,
    // with refillProperties, the selected definition's properties (as no edit).
    void showDefinitions(bool refillProperties = true);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // Runs the handler guarded, then shows the state (with the properties refilled or
    // not).
    void handle(const std::function<void()>& handler, bool refillProperties = true);
    void closeTable();
    void showCurrentRow();

    std::unique_ptr<QSqlTableModel> categoriesTable;
    bool showing = false; // the controls are being set: their signals are no edits
    int postingId = 0;    // the key of the row being posted
};

// The Administration menu's window of categories, made on first use (core/client_forms.h).
TCategoriesForm& categoriesForm();
