#pragma once
// TMimeTypesForm, "Mime Types": the window in which administrators edit the table
// I_MIME_TYPES (extension and MIME type, one row each, in extension order), and the
// one object through which the client looks MIME types up, shown or not. The lookups
// go to a MimeTypes of the form (Source/Ledra/repository/files/mime_types.h), which needs no
// widgets and may be asked from any thread; edits in the window reach only extensions
// that its cache does not hold yet.

#include <QDialog>

#include "Source/Ledra/repository/files/mime_types.h"
#include "qor/string.h"

class DataSet;
class QSqlTableModel;
class QTableView;
class RecordNavigator;

class TMimeTypesForm : public QDialog {
public:
    // systemTable: the mime.types file the lookups fall back on.
    explicit TMimeTypesForm(QWidget* parent = nullptr, const qor::STRING& systemTable = MimeTypes::systemTableFile);
    ~TMimeTypesForm() override;

    qor::STRING getMimeType(const qor::STRING& fileName) { return lookups.getMimeType(fileName); }
    qor::STRING getExtension(const qor::STRING& mimeType) { return lookups.getExtension(mimeType); }

    // The table on the GUI thread's connection to the repository database, with the
    // fields "Extension" (display width 10, size 16) and "Mime Type" (display width
    // 80, size 255), both required; open while the window shows.
    DataSet* TableMimeTypes;
    // The top panel with the navigator bar over the table.
    QWidget* Panel1;
    RecordNavigator* DBNavigatorMimeTypes;
    // The rows in extension order; typing into a cell edits its row, moving to another
    // row posts the change.
    QTableView* DBGridMimeTypes;

    // Opens the table in extension order. DatabaseError when it cannot be read.
    void FormShow();
    // Closes the table; a change not posted is dropped.
    void FormClose();
    // Before every row is written: the extension in lower case (the lookups' own
    // lower-casing); an empty field becomes NULL, which the table refuses.
    void TableMimeTypesBeforePost();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showCurrentRow();

    QSqlTableModel* mimeTypesTable = nullptr;
    MimeTypes lookups;
};
