#pragma once
// TVersionsForm, "Versions of" a file: every version of a local file item, newest
// first, in a grid over the file's rows of I_FILE_VERS, with the current row's
// description below. The user locks and unlocks versions, marks one and compares
// another with it, makes an older one current, opens one with its default
// application, edits MIME types, descriptions and file dates, adds and deletes
// versions, purges all but the newest, and shows a version's EXIF data or attribute
// values. What he may do follows his rights on the file at each showing: without Add
// Version no insert and no "Make Current", without Delete Version no delete, without
// Modify no editing and no locks.
//
// Inserting and deleting never add or remove a grid row themselves: the file item adds
// or deletes the version (the version dialog's file for an insert), the rows are read
// again, and the data set's own operation is called off silently. A locked version,
// the last one, and any without Delete Version are not deleted, without a word.
//
// Each cell is painted on its row's colour: light red for a locked version, light green
// for the first cell of the marked row (also on a locked row), light blue for the
// selected cells.
//
// The rows are the file's version list (VersionList): the repository's for a local
// file, the service's for a remote one (RemoteFileVersionList), which offers no locks,
// no "Make Current", no Exif or attributes, no refresh, and opens nothing on a double
// click. A list over a table is edited through the data set TableVersions; on any
// other list an edited row goes to the list when it is posted (Post, another row,
// closing), and every insert or delete reads the list again.

#include <QDialog>
#include <QRgb>

#include <cstdint>
#include <memory>
#include <optional>

#include "Source/Ledra/repository/files/file_item.h"

class DataSet;
class QLineEdit;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QSqlQueryModel;
class QSqlTableModel;
class QStyleOptionViewItem;
class QTableView;
class QToolButton;
class RecordNavigator;
class THE_REMOTE_FILE;
class VersionList;

class TVersionsForm : public QDialog {
public:
    // The width of each visible navigator button.
    static constexpr int navigatorButtonWidth = 25;

    static constexpr QRgb lockedColour = qRgb(255, 170, 170);
    static constexpr QRgb markedColour = qRgb(170, 255, 170);
    static constexpr QRgb selectedColour = qRgb(170, 170, 255);

    explicit TVersionsForm(QWidget* parent = nullptr);
    ~TVersionsForm() override;

    // The file shown, local or remote; set before the window shows.
    qor::SharedObjectPointer<THE_FILE> localFile;
    qor::SharedObjectPointer<THE_REMOTE_FILE> remoteFile;
    // The ID of the marked row, none at each showing; its VERSION.
    std::optional<int32_t> markBookmark;
    int32_t markedVersion = 0;

    QToolButton* SpeedButtonLock;
    QToolButton* SpeedButtonUnlock;
    QToolButton* SpeedButtonMark;
    QToolButton* SpeedButtonCompare;
    QToolButton* SpeedButtonMakeCurrent;
    RecordNavigator* DBNavigator;
    QLineEdit* EditNumVersions;
    QPushButton* ButtonPurgeVersions;
    QPushButton* ButtonExif;
    QPushButton* ButtonAttributes;
    QTableView* DBGridVersions;
    QPlainTextEdit* DBMemoDescription;

    // The rows of a list over a table (a local file's rows of I_FILE_VERS); the user
    // names of CREATEDBY; the known MIME types, the pick list of the MIME type column.
    DataSet* TableVersions;
    QSqlQueryModel* QueryUser;
    QSqlQueryModel* QueryMimeTypes;
    // The shown file's versions; made at each showing.
    std::unique_ptr<VersionList> versions;

    // The grid's column of a field of I_FILE_VERS (any case).
    int columnOf(const char* field) const;

    // Events.
    // Sets the window up for the shown file's version list: the navigator's buttons
    // (25 pixels each) and the buttons by what the list offers, the rows, the caption
    // "Versions of " and the display name, no mark, Compare disabled, the pick list,
    // the count "1".
    void FormShow();
    // Closes the rows and drops the mark.
    void FormClose();
    // Lock shows for an unlocked row, Unlock for a locked one, in the same place.
    void TableVersionsAfterScroll();
    // Both lock buttons: the row's LOCKED turned over (written on post).
    void SpeedButtonLockClick();
    // MODIFIEDDATE becomes now.
    void TableVersionsBeforePost();
    // The version dialog; OK adds its file as a version. Always calls the insert off.
    void CreateFileVersion();
    // Deletes an unlocked version with Delete Version unless it is the last one.
    // Always calls the delete off.
    void DeleteFileVersion();
    void SpeedButtonMarkClick();
    // The diff window for the current row's version and the marked one, the smaller
    // first; nothing without a mark.
    void SpeedButtonCompareClick();
    // The row's version written to a file in the temporary folder and handed to
    // openWithDefaultApplication.
    void DBGridVersionsDblClick();
    // An older version made current again (a new version sharing its stored file);
    // nothing for the current one.
    void SpeedButtonMakeCurrentClick();
    // "Purge Versions" is enabled exactly when the count is above 0.
    void EditNumVersionsChange();
    // After "Are You sure to delete old versions?", with Delete Version: every unlocked
    // version after the count of newest ones deleted.
    void ButtonPurgeVersionsClick();
    // The row's version handed to the EXIF window's hook and to the attributes window
    // (client_services.h).
    void ButtonExifClick();
    void ButtonAttributesClick();
    // A list without table read anew (a remote file's from its server's service:
    // "Illegal result" for no answer, the list then empty, a Fault as "faultstring:
    // detail").
    void loadVersionList();
    // The edited row of a list without table to the list (a remote file's to the
    // service, sUpdateVersion); nothing when unchanged.
    void versionListBeforePost();
    // The cell's background as the rules above say; the grid then paints it.
    void DBGridVersionsDrawColumnCell(QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The current row of the list, -1 for none.
    int currentRow() const;
    int32_t currentVersion() const;
    THE_FILE_BASE* shownFile() const;
    // The list's rows read again after an insert or delete.
    void reloadVersions();
    // The grid's cells and the description editable or not.
    void allowEditing(bool edits);
    void showTable(QSqlTableModel& table);
    void showList();
    void connectListNavigator();
    void updateListButtons();
    int listRow() const;
    // The grid's current row follows the data set's, and a row chosen in the grid
    // becomes the data set's.
    void followRow();
    void rowChosen(int row);
    void showDescription();
    void descriptionEdited();

    // The shown list's table; null for a list without one.
    QSqlTableModel* versionsTable = nullptr;
    bool followingRow = false;
    bool loadingDescription = false;
    bool listEditable = false;
    bool loadingList = false;
    bool listRowEdited = false;
    int listEditedRow = -1;
};

// The client's one window, made on first use (core/client_forms.h).
TVersionsForm& versionsForm();
