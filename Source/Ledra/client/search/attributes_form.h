#pragma once
// TAttributesForm, "Attributes": the attribute values of one version of one item, one
// page per category attached to it. Each page holds a scroll area with a label per
// definition and a row of controls per value at fixed places (the value control
// stretching with the area, "+" and "-" at its right edge). The user attaches and
// detaches categories, adds and removes rows within each definition's counts, moves a
// page to its category's newest version, saves, and on folders applies a category to
// the subtree as a job under the progress window.
//
// Edits live in the controls until Save, which takes a snapshot of every page
// (attribute_values.h), checks it and rewrites the item version's values in one
// transaction. A caller that presets a version other than 0 gets the window
// read-only. Every handler's failure goes to the exception box.

#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/search/attribute_values.h"
#include "qor/string.h"

class QComboBox;
class QPushButton;
class QScrollArea;
class QTabWidget;

class TAttributesForm : public QDialog {
public:
    explicit TAttributesForm(QWidget* parent = nullptr);
    ~TAttributesForm() override;

    // The geometry of the generated controls, W the scroll area's width when a row is
    // made.
    static constexpr int rowStep = 24;
    static constexpr int firstRowTop = 8;
    static constexpr int labelLeft = 8;
    static constexpr int labelWidth = 128;
    static constexpr int valueLeft = 144;
    static constexpr int valueWidthLess = 208; // value control: W - 208
    static constexpr int addLeftLess = 56;     // "+": W - 56
    static constexpr int removeLeftLess = 28;  // "-": W - 28
    static constexpr int controlHeight = 20;
    static constexpr int buttonWidth = 20;

    // ---- Fields set by the caller ----
    ItemPointer item;
    // The version whose values are shown: 0 for the current values (a file's current
    // number, 0 for others), any other number read-only.
    int32_t itemVersion = 0;

    // ---- State ----
    bool editable = false;
    std::vector<qor::STRING> categoryNames; // in page order
    std::vector<QWidget*> tabSheets;        // the pages
    std::vector<CategoryData> categories;   // one record per page

    // The controls of one value row: the value control, "+" and "-".
    using RowControls = std::array<QWidget*, 3>;
    // The controls of one definition: its label and one row per value, in the order of
    // its values.
    struct DefinitionControls {
        QWidget* label = nullptr;
        std::vector<RowControls> rows;
    };
    // Per page (as categories), per definition: what shows the values.
    std::vector<std::vector<DefinitionControls>> pageControls;

    // ---- Controls ----
    QComboBox* ComboBoxCategories;
    QPushButton* ButtonAdd;
    QPushButton* ButtonRemove;
    QPushButton* ButtonUpgrade;
    QPushButton* ButtonApplyDown;
    QTabWidget* PageControl;
    QPushButton* ButtonSave;
    QPushButton* ButtonCancel;

    // ---- Handlers ----
    // Rebuilds every page from the database for item and itemVersion.
    void FormShow();
    void ComboBoxCategoriesChange();
    void PageControlChange();
    void ButtonAddClick();
    void ButtonRemoveClick();
    // The conversion error of a Number or Integer row stops it, the page unchanged.
    void ButtonUpgradeClick();
    // Checks every page, then rewrites the values and closes with OK. "Value Required"
    // or a conversion error activates the page and focuses the row's control.
    void ButtonSaveClick();
    void ButtonApplyDownClick();
    // "+" and "-" of a row.
    void addValueClick(QWidget* button);
    void removeValueClick(QWidget* button);

    // ---- Helpers ----
    // Makes the controls of the page's record anew.
    void createCategoryControls(int page, QScrollArea* scrollBox);
    RowControls createValueControls(QWidget* box, const AttrDefinition& definition, const AttributeValue& value,
                                    int32_t rowCount, int rowTop);
    void updateCountButtons(int page, int definition);
    // The page, definition and row whose controls hold the control; false for none.
    bool findValueOfControl(QWidget* control, int& page, int& definition, int& valueIndex) const;
    // What the page's controls show now.
    PageSnapshot takeSnapshot(int page) const;
    // The page of that category name (the last match), -1 for none.
    int pageOf(const qor::STRING& name) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearPages();
    QScrollArea* addPage(const qor::STRING& name);
    QWidget* boxOf(int page) const;
    // Moves every row control and label of the page from the definition's row on (and
    // every later definition) by dy; the box grows or shrinks with it.
    void shiftRows(int page, int definition, int fromRow, int dy);
    void fitBox(int page);
    QWidget* focusTarget = nullptr;
};
