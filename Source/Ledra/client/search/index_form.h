#pragma once
// TIndexForm, "Index Search": the window in which a user types remembered words and
// gets the stored file versions that hold them, from the full-text index (ledra_index.h)
// that the window loads from index.dat each time it shows (index_file.h). A window of
// its own without owner, 750 x 653, centred on the main window when it shows; closing
// only hides it, and the grid keeps the last search until the next one.
//
// The grid lists at most 25 hits, by hit count, of file items the user may see, the rows
// of index_search.h: a hit is passed over when its item is gone, is no file, grants the
// user no right at all, or fails the volume and current-version options. The relevance
// shown is the one over all hits of the search, the passed-over ones included. A double
// click shows the row's file in the main window, selected below its parent.
//
// The grid's header stands for the string grid's fixed row, so its rows are the data
// rows alone: one empty row at start, one row of "-" when nothing was listed.

#include <QDialog>

#include <cstdint>

#include "Source/Ledra/client/search/keyword_panel.h"
#include "Source/Ledra/search/ledra_index.h"
#include "qor/array.h"

class QCheckBox;
class QLabel;
class QTableWidget;
class TConfigDataModule;

// The panel (keyword_panel.h) with a row "Options:" below the volumes.
class TIndexForm : public QDialog, public KeywordVolumePanel {
public:
    static constexpr int formWidth = 750;
    static constexpr int formHeight = 653;
    static constexpr int panelHeight = 105;
    // The grid's columns.
    enum Column { Name, Path, MaxVersion, Version, HitCount, Relevance, columnCount };
    static constexpr const char* headers[columnCount] = {"Name",      "Path",      "Max Version",
                                                         "Version",   "Hit Count", "Relevance"};
    // At least these widths, and at least the width of the title.
    static constexpr int columnWidths[columnCount] = {144, 301, 64, 64, 64, 64};
    // At most this many hits are listed.
    static constexpr int maxRows = 25;
    // The text of every cell of the row shown when nothing was listed.
    static constexpr const char* noHit = "-";

    // The index is read and reset through the configuration (indexStart).
    explicit TIndexForm(TConfigDataModule& config);
    ~TIndexForm() override;

    QLabel* Label2;
    QCheckBox* CheckBoxCurrentVersion; // on at start
    QCheckBox* CheckBoxCaseSensitive;  // on at start
    QCheckBox* CheckBoxFuzzy;
    QCheckBox* CheckBoxWildcard;
    QTableWidget* GridResult;

    // Events.
    // The headers, then index.dat loaded into the window's index. A failure of the load
    // (its text: see loadIndex) goes to the exception box; the window then searches the
    // index as the load left it.
    void FormShow();
    // Searches the index with the keyword text and the options and fills the grid with
    // the rows of listIndexHits. Search is disabled meanwhile and enabled again on
    // every way out; a database failure while the items are read ends the search where
    // it was and is passed on.
    void ButtonSearchClick();
    // The file of the grid's current row shown in the main window with its parent, the
    // shown item on the history, then the main window in front; nothing for a row
    // without a file or a file that is gone.
    void GridResultDblClick();

    // The window's index, for what the tests look at.
    const LedraIndex& index() const { return wordIndex; }
    // The ITEM_ID listed in the grid's row; 0 for a row without a file.
    int32_t listedItem(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void writeHeaders();

    TConfigDataModule& config;
    LedraIndex wordIndex;
    // The ITEM_ID of every grid row; reading beyond its end extends it with 0.
    qor::PODarray<int32_t> rowItems;
};

// The client's one window of the index search, made on first use (core/client_forms.h).
TIndexForm& indexForm();
