#pragma once
// TSearchForm, "Search": the window in which a user finds items by a word, a camera
// setting or an attribute value (the statement: keyword_search.h). A window of its own
// without owner, centred on the main window when it shows; closing only hides it, and
// the result stays until the next search.
//
// Advanced shows or hides the pages of conditions: the "Exif" page, whose three lists
// of camera names are filled from the stored EXIF rows on first use, and one page per
// category in name order with an edit per attribute, each built once; a category made
// while the window is open gets its page when the window is next active. Hidden pages
// keep their conditions for later searches. The grid lists the items found with the display
// path of their folder; a double click shows the item selected in its folder in the
// main window. Images opens the result's pictures in an image browser.

#include <QDialog>
#include <QSqlQueryModel>

#include <cstdint>

#include "Source/Ledra/client/search/keyword_panel.h"
#include "Source/Ledra/search/attribute_values.h"
#include "Source/Ledra/search/keyword_search.h"
#include "qor/array.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QTimeEdit;

// The result rows (ID, ParentID, NAME) with the calculated column PATH: "/" for a
// ParentID of 0 or below, else the display path of the parent, through the data
// module's path cache.
class SearchResultModel : public QSqlQueryModel {
public:
    enum Column { id, parentId, name, path, columns };
    using QSqlQueryModel::QSqlQueryModel;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int32_t idAt(int row) const;
    int32_t parentIdAt(int row) const;
};

// The panel (keyword_panel.h) with Advanced before Search and Images behind the volumes.
class TSearchForm : public QDialog, public KeywordVolumePanel {
public:
    static constexpr int formWidth = 900;
    static constexpr int formHeight = 520;
    // The category pages' rows.
    static constexpr int rowTop = 8;
    static constexpr int rowStep = 24;
    static constexpr int rowHeight = 20;
    static constexpr int labelLeft = 8;
    static constexpr int labelWidth = 128;
    static constexpr int editLeft = 144;
    static constexpr int editMargin = 152; // the edit is the scroll box's width less this

    TSearchForm();
    ~TSearchForm() override;

    QPushButton* ButtonAdvanced;
    QPushButton* ButtonImages; // enabled while a result is open

    QTabWidget* PageControlAdvanced; // hidden at start
    QWidget* TabSheetExif;
    QComboBox* ComboBoxManufacturer;
    QComboBox* ComboBoxCamera;
    QComboBox* ComboBoxLens;
    QComboBox* ComboBoxExposureProgram;
    QComboBox* ComboBoxMeteringMode;
    QComboBox* ComboBoxFlash;
    QLineEdit* EditMinFnumber;
    QLineEdit* EditMaxFnumber;
    QLineEdit* EditMinTime;
    QLineEdit* EditMaxTime;
    QLineEdit* EditMinIso;
    QLineEdit* EditMaxIso;
    QLineEdit* EditMinFocalLength;
    QLineEdit* EditEditMaxFocalLength;
    QDateEdit* DateTimePickerMinDate;
    QTimeEdit* DateTimePickerMinTime;
    QDateEdit* DateTimePickerMaxDate;
    QTimeEdit* DateTimePickerMaxTime;

    QTableView* DBGrid; // hidden at start
    SearchResultModel* QuerySearch;

    // The category pages in creation order, and their categories with one value row
    // per definition, which the page's edit of the definition shows.
    qor::PODarray<QWidget*> pages; // owned by PageControlAdvanced
    qor::Array<CategoryData> categories;
    // Per page (as categories), per definition: its label and its edit.
    struct DefinitionControls {
        QLabel* label = nullptr;
        QLineEdit* edit = nullptr;
    };
    std::vector<std::vector<DefinitionControls>> attributeControls;

    // Events.
    // Builds the statement from the window's conditions and lists what it finds; a
    // failure (an unreadable attribute text, the database's) is passed on with the grid
    // hidden and Images disabled.
    void ButtonSearchClick();
    // Hides the pages when they show; else fills the empty camera lists and builds the
    // pages of the categories that have none yet, then shows them.
    void ButtonAdvancedClick();
    // The row's item shown selected in its folder in the main window; nothing when the
    // folder is gone.
    void DBGridDblClick();
    // A new image browser on the result's image files, captioned "Search Result";
    // "No Images found" when none is an image.
    void ButtonImagesClick();

    // What the window's conditions ask for, with the logged-in user. IndexError for a
    // definition without value row.
    SearchCriteria criteria() const;

protected:
    void showEvent(QShowEvent* event) override;
    // Back in the window with the pages shown: the pages of categories made meanwhile.
    void changeEvent(QEvent* event) override;

private:
    void buildCategoryPages();
    void setResultOpen(bool open);
};

// The client's one window of the keyword search, made on first use (core/client_forms.h).
TSearchForm& searchForm();
