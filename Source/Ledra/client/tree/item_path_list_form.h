#pragma once
// The two read-only lists of the items that point at an item, one column "Name" with
// each found item's path: TReferencesForm, the items standing for it by ORIGINAL_ID
// (its aliases), and TFileLinksForm, the items sharing a file's document record (every
// link of the file, itself among them). Each is filled when it shows and emptied when
// it closes; the rows come in the order the database gives them.

#include <QDialog>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item.h"

class QStandardItemModel;
class QTableView;

class TItemPathListForm : public QDialog {
public:
    // The columns of the list; ID is hidden.
    enum Field { ID, PATH, fieldCount };
    // The longest path shown; a longer one is cut.
    static constexpr int maxPathLength = 255;

    QTableView* DBGridLinks;
    QStandardItemModel* QueryLinks;

    // The ids the statement finds, one row each, with the path of the item of that id:
    // its item path cut to maxPathLength, or "???" when it cannot be loaded.
    void FormShow();
    // Empties the list.
    void FormClose();

protected:
    TItemPathListForm(const char* caption, QWidget* parent);
    // The rows of the statement with its one parameter set; none without an item.
    virtual void runQuery(QStandardItemModel& rows) = 0;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};

class TReferencesForm : public TItemPathListForm {
public:
    explicit TReferencesForm(QWidget* parent = nullptr);
    // The item shown; set before the window shows.
    ItemPointer item;

protected:
    void runQuery(QStandardItemModel& rows) override;
};

class TFileLinksForm : public TItemPathListForm {
public:
    explicit TFileLinksForm(QWidget* parent = nullptr);
    // The file shown; set before the window shows.
    qor::SharedObjectPointer<THE_FILE> file;

protected:
    void runQuery(QStandardItemModel& rows) override;
};

// The client's one window of each list, made on first use (core/client_forms.h).
TReferencesForm& referencesForm();
TFileLinksForm& fileLinksForm();
