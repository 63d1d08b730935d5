#pragma once
// TProjectHistoryForm, "Versions of" a folder: what changed in a folder tree lately and
// who did it. The lines of collectProjectHistory (project_history.h), one per stored
// file, most recently stored first, in a read-only grid over a navigator, with the
// current line's description in a memo below; locked versions are painted light red.
// The window is modal and is filled anew each time it shows, under the wait cursor;
// closing it empties the list. A failure of the queries is shown in the exception box
// and leaves the list empty; the window then closes.

#include <QDialog>

#include "Source/Ledra/client/tree/project_history.h"
#include "Source/Ledra/repository/items/item.h"

class GridNavigator;
class QModelIndex;
class QPlainTextEdit;
class QSplitter;
class QStandardItemModel;
class QStyleOptionViewItem;
class QTableView;

class TProjectHistoryForm : public QDialog {
public:
    // The columns of ClientDataSetVersions, in order; LOCKED and DESCRIPTION are hidden.
    enum Field { NAME, VERSION, MIME_TYPE, FILENAME, FILESIZE, FILEMODIFIEDDATE, USERNAME, LOCKED, DESCRIPTION, fieldCount };

    // The light red of a locked version's cells.
    static constexpr int lockedRed = 255, lockedGreen = 170, lockedBlue = 170;

    explicit TProjectHistoryForm(QWidget* parent = nullptr);
    ~TProjectHistoryForm() override;

    // The folder to show; set before the window shows.
    ItemPointer folder;

    QWidget* Panel1;            // the top panel, 41 high
    GridNavigator* DBNavigator; // first, prior, next, last over the grid's current row
    QTableView* DBGridVersions;
    QSplitter* Splitter1;
    QPlainTextEdit* DBMemoDescription; // the current line's DESCRIPTION
    QStandardItemModel* ClientDataSetVersions;

    // Events.
    // Fills the window from the folder: the caption "Versions of " and its display
    // name, then, under the wait cursor, the folder's lines into the list with their
    // names below the folder's path; the first line becomes current, the window comes
    // to the front.
    void FormShow();
    // Empties the list.
    void FormClose();
    // A cell of a locked line gets the light red background; the grid then paints it.
    void DBGridVersionsDrawColumnCell(QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showCurrentDescription();
};

// The lines into the model, one row each in the form's Field order, the model emptied
// first: NAME from byte prefixLength on (the path below the folder), FILESIZE as its
// digits, FILEMODIFIEDDATE as users read dates, LOCKED 1 or 0. The created date is not
// shown.
void fillProjectHistoryModel(QStandardItemModel& model, const VersionLines& lines, int prefixLength);

// The client's one window, made on first use (core/client_forms.h).
TProjectHistoryForm& projectHistoryForm();
