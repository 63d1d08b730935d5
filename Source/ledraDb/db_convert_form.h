#pragma once
// TDbConvertForm: the database administration window of a schema, over three
// aliases: the main database NAME, the database of an older installation NAME "_OLD"
// and a backup database NAME "_BACKUP", where NAME is the schema name that a product
// subclass gives. From the schema description file NAME ".XML" beside the program it
// creates empty schemas, checks a database, copies the old data into the main
// database, empties, backs up and restores the main database and clears the login
// and lock entries. What the window finds on show decides which actions it offers;
// nothing is looked at again after an action.
//
// Every handler throws what fails; the buttons run them guarded (frond/exception_box.h),
// so a failure is shown in the exception box and the window stays usable. An action
// that fails leaves the database as it was and the button as it was.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "qor/string.h"
#include "qor/vcl/database_schema.h"
#include "qor/vcl/db_connector.h"

class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class TConfigDataModule;

class TDbConvertForm : public QWidget {
public:
    static constexpr const char* finishCaption = "Finish";
    // The memo's last line names where the aliases live, so that a missing database
    // can be looked up: "Check in " the alias file " that the aliases " NAME ", "
    // NAME_OLD " and " NAME_BACKUP " name the required databases."
    QString lastLine() const;
    static constexpr const char* emptyQuestion = "Do you really want to empty your main database?";
    static constexpr const char* unlockSQL =
        "delete from CONFIG where ENTRY_NAME like 'session%' or ENTRY_NAME like 'lock%'";
    // The entries Unlock removes, read first so that the memo can name them.
    static constexpr const char* unlockedEntriesSQL =
        "select ENTRY_NAME from CONFIG where ENTRY_NAME like 'session%' or ENTRY_NAME like 'lock%' order by ENTRY_NAME";
    // What Check shows for a database without differences, and for an exception that
    // carries no message of the library.
    static constexpr const char* noErrors = "No errors";
    static constexpr const char* unknownError = "unknown error";

    // configDataModule serves every read and write of dbVersion and must outlive the
    // window.
    explicit TDbConvertForm(TConfigDataModule& configDataModule, QWidget* parent = nullptr);
    ~TDbConvertForm() override;

    QPlainTextEdit* Memo; // read-only
    QPushButton* ButtonCreate;
    QPushButton* ButtonCheck;
    QPushButton* UpgradeButton;
    QPushButton* EmptyButton;
    QPushButton* BackupButton;
    QPushButton* RestoreButton;
    QPushButton* SessionButton;

    qor::vcl::DBconnector mainConnector;   // NAME
    qor::vcl::DBconnector oldConnector;    // NAME "_OLD"
    qor::vcl::DBconnector backupConnector; // NAME "_BACKUP"
    // dbVersion of the main and backup databases; -1 when the alias is missing or the
    // database has none.
    int mainVersion = -1;
    int backupVersion = -1;
    uint8_t mainDialect = 0;
    uint8_t oldDialect = 0;
    uint8_t backupDialect = 0;

    // The program's arguments joined by blanks: Upgrade is offered when they end with
    // "UPGRADE" in any case.
    QString commandLine;
    // The folder of the schema description file: the program's own.
    QString schemaFolder;

    // The schema's name: NAME.
    virtual qor::STRING schemaName() const = 0;
    // A new schema object for the schema; the base's is a plain DatabaseSchema.
    virtual std::unique_ptr<qor::vcl::DatabaseSchema> newSchema() const;

    // schemaFolder "/" NAME ".XML".
    QString schemaFilePath() const;

    // ---- Handlers ----

    // Looks at the three databases and fills the memo with what can be done: a hint
    // per action offered, then lastLine(); the buttons follow.
    void FormShow();
    // Asks for the login of the alias ("Login to " and the alias, the user preset)
    // and on OK remembers it in the connector of that alias (compared with case).
    // Returns whether the user answered OK.
    bool databaseLogin(const qor::STRING& aliasName);
    void ButtonCreateClick();
    void ButtonCheckClick();
    void UpgradeButtonClick();
    void EmptyButtonClick();
    void BackupButtonClick();
    void RestoreButtonClick();
    void SessionButtonClick();

    // Copies all data of the source into the destination (its schema checked against
    // the description file first, then emptied and filled, in one transaction); the
    // copy's log becomes the memo's text. Throws on failure, the memo unchanged.
    void copyDatabase(qor::vcl::DBconnector& source, qor::vcl::DBconnector& destination);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A new connection for the connector. A server database that refuses a connector
    // without a remembered password asks for the login once and tries again; Cancel
    // leaves the first refusal's error.
    QSqlDatabase openConnection(qor::vcl::DBconnector& connector, bool exclusive);
    // dbVersion of the connected database; -1 when it has none or cannot say.
    int readVersion(const QSqlDatabase& connection);
    void writeVersion(const QSqlDatabase& connection, int version);
    // The check text of the connector's database against the expected schema.
    qor::STRING checkText(qor::vcl::DBconnector& connector, const qor::vcl::DatabaseSchema& expected);
    void addHint(const QString& hint);

    TConfigDataModule& configDataModule;
};
