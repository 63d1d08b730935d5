/*
 * Maintains the databases behind three aliases: the schema name itself and that name with "_OLD"
 * and "_BACKUP". FormShow visits each defined database, stores dialect and version, and derives
 * from them which buttons are enabled and which hints appear; the click handlers then rely on
 * those findings. Upgrade, Backup and Restore share copyDatabase and differ in source and
 * destination. Connections are opened through openConnection, which may ask for a login, and last
 * for one operation. A version below 0 is treated as a database whose schema has still to be
 * created.
 */
#include "Source/ledraDb/db_convert_form.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>

#include <exception>
#include <sstream>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/ledraDb/control_text.h"
#include "Source/ledraDb/db_logger.h"
#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "qor/exceptions.h"
#include "qor/temp_dir.h"
#include "qor/vcl/alias.h"
#include "qor/vcl/errors.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/sql_dialect.h"
#include "qor/xml/node.h"

using qor::STRING;
using qor::vcl::DBconnector;
using qor::vcl::fromQString;
using qor::vcl::toQString;

namespace {

constexpr int clientWidth = 682;
constexpr int clientHeight = 265;

struct ButtonPlace {
    QPushButton* TDbConvertForm::*button;
    const char* caption;
    int x;
};
constexpr int buttonTop = 232;
constexpr int buttonWidth = 75;
constexpr int buttonHeight = 25;
// A button needs a row here: the constructor fills the form's button pointers from this table and
// connects them afterwards. Buttons within a group stand 80 apart, which leaves 5 between them.
const ButtonPlace buttonPlaces[] = {
    {&TDbConvertForm::ButtonCreate, "Create", 8},   {&TDbConvertForm::ButtonCheck, "Check", 88},
    {&TDbConvertForm::UpgradeButton, "Upgrade", 168}, {&TDbConvertForm::EmptyButton, "Empty", 248},
    {&TDbConvertForm::BackupButton, "Backup", 336}, {&TDbConvertForm::RestoreButton, "Restore", 416},
    {&TDbConvertForm::SessionButton, "Unlock", 600},
};

// Whether the alias is defined; the failures of an alias file other than a missing
// alias go on.
bool aliasExists(const STRING& aliasName)
{
    try {
        qor::vcl::findAlias(aliasName);
        return true;
    } catch (const qor::vcl::DatabaseError& e) {
        // The start of the message is what tells a missing alias from other failures, so this
        // depends on findAlias beginning its text with unknownAlias.
        if (e.getMessage().beginsWith(qor::vcl::DatabaseError::unknownAlias))
            return false;
        throw;
    }
}

// The dialect follows from the driver the alias names, so it can be asked for while the server
// still refuses a connection.
uint8_t dialectOf(const STRING& aliasName) { return qor::vcl::getSqlDialect(qor::vcl::findAlias(aliasName).driver); }

// Closes the connection when the scope ends.
class ScopedConnection {
public:
    explicit ScopedConnection(QSqlDatabase opened) : db(std::move(opened)) {}
    ~ScopedConnection() { qor::vcl::closeConnection(db); }
    // A copy would close the same connection a second time when it goes out of scope.
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    QSqlDatabase db;
};

// The configuration data module bound to a connection for a scope, and let go at its
// end, so that no copy of the connection outlives it.
class BoundConfig {
public:
    BoundConfig(TConfigDataModule& module, const QSqlDatabase& connection) : module(module)
    {
        // Here module is the parameter, which hides the member of that name; both refer to the
        // same object.
        module.setDatabase(connection);
    }
    ~BoundConfig() { module.setDatabase(QSqlDatabase()); }
    BoundConfig(const BoundConfig&) = delete;
    BoundConfig& operator=(const BoundConfig&) = delete;

    TConfigDataModule& module;
};

} // namespace

TDbConvertForm::TDbConvertForm(TConfigDataModule& configDataModule, QWidget* parent)
    : QWidget(parent), Memo(new QPlainTextEdit(this)), configDataModule(configDataModule)
{
    setWindowTitle(QStringLiteral("Database Administration"));
    setFixedSize(clientWidth, clientHeight);
    Memo->setGeometry(8, 8, 665, 217);
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (const ButtonPlace& place : buttonPlaces) {
        auto* button = new QPushButton(QString::fromLatin1(place.caption), this);
        button->setGeometry(place.x, buttonTop, buttonWidth, buttonHeight);
        this->*place.button = button;
    }
    // Built after the loop above because it copies the button pointers, which have no value before
    // that.
    const std::pair<QPushButton*, void (TDbConvertForm::*)()> handlers[] = {
        {ButtonCreate, &TDbConvertForm::ButtonCreateClick}, {ButtonCheck, &TDbConvertForm::ButtonCheckClick},
        {UpgradeButton, &TDbConvertForm::UpgradeButtonClick}, {EmptyButton, &TDbConvertForm::EmptyButtonClick},
        {BackupButton, &TDbConvertForm::BackupButtonClick}, {RestoreButton, &TDbConvertForm::RestoreButtonClick},
        {SessionButton, &TDbConvertForm::SessionButtonClick},
    };
    // The capture handler = handler makes a copy, since a C++17 lambda can't capture a structured
    // binding by its name. The copy also outlives the local array.
    for (const auto& [button, handler] : handlers)
        QObject::connect(button, &QPushButton::clicked, this, [this, handler = handler] {
            frond::runGuarded([this, handler] { (this->*handler)(); });
        });
    schemaFolder = QCoreApplication::applicationDirPath();
}

TDbConvertForm::~TDbConvertForm() = default;

// The schema objects for creating, checking and copying come from here, so a change of their type
// reaches these operations together.
std::unique_ptr<qor::vcl::DatabaseSchema> TDbConvertForm::newSchema() const
{
    return std::make_unique<qor::vcl::DatabaseSchema>();
}

// With the folder /opt/app and the schema name ABC this gives /opt/app/ABC.XML. The extension is
// in capitals, which matters on a file system that distinguishes case.
QString TDbConvertForm::schemaFilePath() const { return schemaFolder + QLatin1Char('/') + toQString(schemaName()) + QStringLiteral(".XML"); }

void TDbConvertForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing again by the window system, as after minimizing, must not reconnect to the databases
    // or wipe the memo.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    frond::runGuarded([this] { FormShow(); });
}

void TDbConvertForm::addHint(const QString& hint)
{
    Memo->appendPlainText(hint);
    Memo->appendPlainText(QString());
}

// Connects with what the connector holds. When that fails for a PostgreSQL alias without a
// password, the user is asked to log in and a second attempt follows. That attempt lies outside
// the try block, so its failure goes to the caller and the question isn't repeated. The typed
// login reaches the retry through databaseLogin, which stores it in the form's connector of the
// same alias, so the connector passed in should be one of those three.
QSqlDatabase TDbConvertForm::openConnection(DBconnector& connector, bool exclusive)
{
    try {
        return connector.connect(exclusive);
    } catch (const qor::vcl::DatabaseError&) {
        // A refusal for a missing password: the server wants a login.
        if (!connector.password.isEmpty() || dialectOf(connector.aliasName) != qor::vcl::sqlDialectPostgres)
            throw;
        // Kept so that a cancelled login reports why the server refused, and not the cancelling.
        const std::exception_ptr refusal = std::current_exception();
        if (!databaseLogin(connector.aliasName))
            std::rethrow_exception(refusal);
    }
    return connector.connect(exclusive);
}

int TDbConvertForm::readVersion(const QSqlDatabase& connection)
{
    // One module serves the three databases in turn, so it is bound just for this query. A
    // database without the entry answers missingVersion.
    const BoundConfig bound(configDataModule, connection);
    return configDataModule.queryIntValue(config_entry::dbVersion, config_entry::missingVersion);
}

void TDbConvertForm::writeVersion(const QSqlDatabase& connection, int version)
{
    const BoundConfig bound(configDataModule, connection);
    configDataModule.setInteger(config_entry::dbVersion, version);
}

bool TDbConvertForm::databaseLogin(const STRING& aliasName)
{
    DBconnector* const connectors[] = {&mainConnector, &oldConnector, &backupConnector};
    DBconnector* remembering = nullptr;
    // The alias name finds the connector that will remember the login, so the aliases must be set
    // before this is called, as FormShow does.
    for (DBconnector* connector : connectors)
        if (connector->aliasName == aliasName)
            remembering = connector;
    frond::Credentials typed;
    // A user name typed earlier is offered first; otherwise the one from the alias definition is.
    typed.userName = remembering && !remembering->userName.isEmpty() ? toQString(remembering->userName)
                                                                     : toQString(qor::vcl::findAlias(aliasName).user);
    // Cancelling returns before anything is stored, so the connector keeps its former user name
    // and password.
    if (frond::loginDialog(QStringLiteral("Login to ") + toQString(aliasName), typed) != frond::mrOk)
        return false;
    if (remembering) {
        remembering->userName = fromQString(typed.userName);
        remembering->password = fromQString(typed.password);
    }
    return true;
}

void TDbConvertForm::FormShow()
{
    const STRING name = schemaName();
    // Reset because the form can be shown more than once: an alias that has disappeared since must
    // not keep the version found earlier.
    mainVersion = -1;
    backupVersion = -1;
    mainConnector.aliasName = name;
    oldConnector.aliasName = name + "_OLD";
    backupConnector.aliasName = name + "_BACKUP";
    Memo->clear();

    // The old version serves this look alone: 0 for an old database without one.
    int oldVersion = -1;
    // The references let the loop write its findings straight into the form's fields. The order
    // old, main, backup is also the order of the indexes of exists read below.
    const struct {
        DBconnector& connector;
        uint8_t& dialect;
        int& version;
    } looks[] = {{oldConnector, oldDialect, oldVersion},
                 {mainConnector, mainDialect, mainVersion},
                 {backupConnector, backupDialect, backupVersion}};
    bool exists[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto& look = looks[i];
        exists[i] = aliasExists(look.connector.aliasName);
        if (!exists[i])
            continue;
        // Closed at the end of each pass, before the next database is opened.
        const ScopedConnection opened(openConnection(look.connector, false));
        look.dialect = dialectOf(look.connector.aliasName);
        look.version = readVersion(opened.db);
    }
    // Raising the version to 0 lets an unversioned old database pass the test oldVersion >= 0
    // below, so a main database at version 3 offers Upgrade. An undefined old alias stays at -1
    // and doesn't cause the offer.
    if (exists[0] && oldVersion < 0)
        oldVersion = 0;
    const bool mainExists = exists[1];
    const bool backupExists = exists[2];

    const QString main = toQString(name);
    const QString old = toQString(oldConnector.aliasName);
    const QString backup = toQString(backupConnector.aliasName);
    // A defined alias with a version below 0 waits for its schema. An undefined alias has a
    // version below 0 too, but offers nothing to create in.
    const bool createMain = mainExists && mainVersion < 0;
    const bool createBackup = backupExists && backupVersion < 0;
    if (createMain || createBackup) {
        // For a schema named ABC with both missing, the hint ends in "on ABC and ABC_BACKUP
        // databases."; with one missing it names that one and stays singular.
        QString hint = QStringLiteral("Click on \"Create\" to create the schema on ");
        if (createMain)
            hint += main;
        if (createMain && createBackup)
            hint += QStringLiteral(" and ");
        if (createBackup)
            hint += backup;
        hint += QStringLiteral(" database");
        if (createMain && createBackup)
            hint += QLatin1Char('s');
        addHint(hint + QLatin1Char('.'));
        ButtonCreate->setEnabled(true);
    } else {
        ButtonCreate->setEnabled(false);
    }

    // Without a schema in the main database there is nothing to check, fill or empty.
    if (mainVersion < 0) {
        EmptyButton->setEnabled(false);
        ButtonCheck->setEnabled(false);
        UpgradeButton->setEnabled(false);
    } else {
        // Check compares with the description file, so it is offered only where that file exists.
        if (QFileInfo::exists(schemaFilePath())) {
            QString hint = QStringLiteral("Click on \"Check\" to test the schema of ") + main;
            if (backupVersion >= 0)
                hint += QStringLiteral(" and ") + backup + QStringLiteral(" databases.");
            else
                hint += QStringLiteral(" database.");
            addHint(hint);
            ButtonCheck->setEnabled(true);
        } else {
            ButtonCheck->setEnabled(false);
        }
        // The old database must be behind: versions 4 and 5 offer Upgrade, 5 and 5 don't. A
        // command line ending in "upgrade", in either case of letters, offers it whatever the
        // versions are.
        if (commandLine.toUpper().endsWith(QStringLiteral("UPGRADE")) || (oldVersion >= 0 && oldVersion < mainVersion)) {
            addHint(QStringLiteral("Click on \"Upgrade\" to copy and convert your data from ") + old +
                    QStringLiteral(" to ") + main + QStringLiteral(" databases."));
            UpgradeButton->setEnabled(true);
        } else {
            UpgradeButton->setEnabled(false);
        }
        addHint(QStringLiteral("Click on \"Empty\" to remove all data from ") + main + QStringLiteral(" database."));
        EmptyButton->setEnabled(true);
    }

    // Backup and Restore need two schemas of the same version. With main at 5 and backup at 4 both
    // buttons are off.
    const bool copies = mainVersion >= 0 && backupVersion >= 0 && mainVersion == backupVersion;
    if (copies) {
        addHint(QStringLiteral("Click on \"Backup\" to backup your data from ") + main + QStringLiteral(" to ") + backup +
                QStringLiteral(" databases."));
        addHint(QStringLiteral("Click on \"Restore\" to restore your data from ") + backup + QStringLiteral(" to ") +
                main + QStringLiteral(" databases."));
    }
    BackupButton->setEnabled(copies);
    RestoreButton->setEnabled(copies);

    // This button is never enabled here, so one that was disabled or hidden before, for example
    // after a finished Unlock, stays that way and gets no hint.
    if (mainVersion >= 0 && SessionButton->isEnabled() && !SessionButton->isHidden())
        addHint(QStringLiteral("Click on \"Unlock\" to unlock your data from ") + main + QStringLiteral(" database."));
    else
        SessionButton->setEnabled(false);

    Memo->appendPlainText(lastLine());
}

QString TDbConvertForm::lastLine() const
{
    STRING file = qor::vcl::aliasFilePath();
    // With no path known, the text names the usual place so that the user still learns where to
    // look.
    if (file.isEmpty())
        file = "~/.config/qor/aliases.conf";
    return QStringLiteral("Check in ") + toQString(file) + QStringLiteral(" that the aliases ") +
           toQString(mainConnector.aliasName) + QStringLiteral(", ") + toQString(oldConnector.aliasName) +
           QStringLiteral(" and ") + toQString(backupConnector.aliasName) +
           QStringLiteral(" name the required databases.");
}

void TDbConvertForm::ButtonCreateClick()
{
    // A missing description file, or a create statement that fails, is shown and
    // leaves the button as it was: nothing was made.
    const std::unique_ptr<qor::vcl::DatabaseSchema> schema = newSchema();
    schema->readFile(fromQString(schemaFilePath()));
    // Dialects and versions are the ones found by the last FormShow; they are not read again
    // before the schemas are made.
    const struct {
        DBconnector& connector;
        uint8_t dialect;
        int version;
    } targets[] = {{backupConnector, backupDialect, backupVersion}, {mainConnector, mainDialect, mainVersion}};
    for (const auto& target : targets) {
        // This test keeps dropSchema away from a database that has a version of 0 or more, and
        // with it from the data in there.
        if (!aliasExists(target.connector.aliasName) || target.version >= 0)
            continue;
        schema->dropSchema(target.connector, target.dialect);
        schema->createSynonyms(target.connector, target.dialect);
        schema->createSchema(target.connector, target.dialect);
    }
    ButtonCreate->setText(QString::fromLatin1(finishCaption));
    ButtonCreate->setEnabled(false);
}

// Returns the alias name, a colon and the findings on the next lines. Failures to connect or read
// become the text of this section, so a main database that can't be reached doesn't stop the check
// of the backup.
STRING TDbConvertForm::checkText(DBconnector& connector, const qor::vcl::DatabaseSchema& expected)
{
    STRING result;
    try {
        const std::unique_ptr<qor::vcl::DatabaseSchema> live = newSchema();
        live->connection = openConnection(connector, false);
        // The live schema takes over the connection. A ScopedConnection beside it would be a
        // second owner.
        live->ownsConnection = true;
        live->readDatabase(live->connection);
        result = qor::vcl::DatabaseSchema::check(*live, expected);
        if (result.isEmpty()) {
            result = noErrors;
        } else {
            // The live schema for a person to compare, where nobody else can read it.
            try {
                // The file is an extra: when it can't be written, the differences already found
                // are still returned.
                qor::writePrivateTempFile(connector.aliasName + ".xml", live->toXml()->generateWithHeader("", ""));
            } catch (const qor::LibraryException&) {
            }
        }
    } catch (const qor::LibraryException& e) {
        result = e.getMessage();
    } catch (...) {
        result = unknownError;
    }
    return connector.aliasName + ":\n" + result;
}

void TDbConvertForm::ButtonCheckClick()
{
    const std::unique_ptr<qor::vcl::DatabaseSchema> expected = newSchema();
    // A description that can't be read throws here, before the memo is touched.
    expected->readFile(fromQString(schemaFilePath()));
    STRING text = checkText(mainConnector, *expected);
    // The button's state stands for FormShow's finding that main and backup carry the same
    // version.
    if (BackupButton->isEnabled())
        text += "\n\n" + checkText(backupConnector, *expected);
    qor::vcl::setControlText(*Memo, text);
}

void TDbConvertForm::UpgradeButtonClick()
{
    int kept = config_entry::missingVersion;
    {
        // Read before the copy, so that the version written back is the main database's own
        // whatever the copied rows contain. The block closes this connection before copyDatabase
        // opens the same database itself.
        const ScopedConnection opened(openConnection(mainConnector, true));
        kept = readVersion(opened.db);
    }
    // The copy is one transaction: a failure has left the main database as it was,
    // and the version written back is the one it had.
    std::exception_ptr failure;
    // The failure is held back so that the version is written in either case; it is thrown again
    // at the end.
    try {
        copyDatabase(oldConnector, mainConnector);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const ScopedConnection opened(openConnection(mainConnector, true));
        writeVersion(opened.db, kept);
    }
    UpgradeButton->setText(QString::fromLatin1(finishCaption));
    UpgradeButton->setEnabled(false);
    if (failure)
        std::rethrow_exception(failure);
}

void TDbConvertForm::EmptyButtonClick()
{
    if (!frond::askYesNo(QString::fromLatin1(emptyQuestion), QGuiApplication::applicationDisplayName()))
        return;
    {
        const ScopedConnection opened(openConnection(mainConnector, true));
        // Declared after the connection and so destroyed before it: the module lets go of its copy
        // while the connection is still open.
        const BoundConfig bound(configDataModule, opened.db);
        configDataModule.emptyDatabase(opened.db);
    }
    EmptyButton->setText(QString::fromLatin1(finishCaption));
}

void TDbConvertForm::BackupButtonClick()
{
    copyDatabase(mainConnector, backupConnector);
    // Reached after a complete copy, since copyDatabase throws when it fails. Restore below works
    // the same way with the roles exchanged, so there the main database is overwritten.
    BackupButton->setText(QString::fromLatin1(finishCaption));
}

void TDbConvertForm::RestoreButtonClick()
{
    copyDatabase(backupConnector, mainConnector);
    RestoreButton->setText(QString::fromLatin1(finishCaption));
}

void TDbConvertForm::SessionButtonClick()
{
    QStringList removed;
    {
        // Declared before the two queries, so both are gone when the connection closes.
        const ScopedConnection opened(openConnection(mainConnector, true));
        // The entries are read first because they can't be named in the message once the second
        // statement has removed them.
        qor::vcl::Query entries(opened.db, mainConnector.aliasName, unlockedEntriesSQL);
        entries.open();
        while (entries.next())
            removed.append(toQString(entries.getText(0)));
        entries.close();
        qor::vcl::Query unlock(opened.db, mainConnector.aliasName, unlockSQL);
        unlock.execute();
    }
    const QString main = toQString(mainConnector.aliasName);
    Memo->appendPlainText(removed.isEmpty()
                              ? QStringLiteral("No login or lock entries were in ") + main + QStringLiteral(" database.")
                              : QStringLiteral("Removed from ") + main + QStringLiteral(" database: ") +
                                    removed.join(QStringLiteral(", ")) + QLatin1Char('.'));
    SessionButton->setText(QString::fromLatin1(finishCaption));
    SessionButton->setEnabled(false);
}

// Copies the tables from source to destination once both have been read and the destination has
// passed the check. The log is gathered in memory and reaches the memo after success; on failure
// the caller gets the exception and the memo stays as it was.
void TDbConvertForm::copyDatabase(DBconnector& source, DBconnector& destination)
{
    std::ostringstream log;
    DBlogger logger(log);
    std::unique_ptr<qor::vcl::DatabaseSchema> from = newSchema();
    std::unique_ptr<qor::vcl::DatabaseSchema> to = newSchema();
    logger.showProgress();
    log << "Copying tables\n";

    // Declared outside the try block so that the handler can close whatever had been opened before
    // the failure.
    QSqlDatabase sourceConnection;
    QSqlDatabase destinationConnection;
    // Holds missingVersion until the real version is read, which tells the handler whether there
    // is one to write back.
    int destinationVersion = config_entry::missingVersion;
    int64_t total = 0;
    try {
        sourceConnection = openConnection(source, true);
        destinationConnection = openConnection(destination, true);
        log << "Source\n";
        qor::vcl::describeDatabase(sourceConnection, log);
        log << "Destination\n";
        qor::vcl::describeDatabase(destinationConnection, log);
        const int sourceVersion = readVersion(sourceConnection);
        destinationVersion = readVersion(destinationConnection);
        from->readDatabase(sourceConnection);
        // The versions travel with the schemas, so copyTables can see which version it copies from
        // and to.
        from->dbVersion = sourceVersion;
        to->readDatabase(destinationConnection);
        to->dbVersion = destinationVersion;
        // The destination alone is compared with the description, since the source of an Upgrade
        // may have an older structure. Without the file the copy goes ahead unchecked.
        if (QFileInfo::exists(schemaFilePath())) {
            const std::unique_ptr<qor::vcl::DatabaseSchema> expected = newSchema();
            expected->readFile(fromQString(schemaFilePath()));
            const STRING differences = qor::vcl::DatabaseSchema::check(*to, *expected);
            if (!differences.isEmpty())
                throw qor::LibraryException(
                    ("Database check failed for " + destination.aliasName + ":\n" + differences).getText());
        }
        total = to->copyTables(*from, &logger);
    } catch (...) {
        // The copy's transaction is rolled back; the version goes back as the Part of
        // a partial copy would want it, which leaves it as it was.
        if (destinationVersion > 0 && destinationConnection.isValid()) {
            // A failure to write the version is dropped here, so that the one that ended the copy
            // is what the caller sees.
            try {
                writeVersion(destinationConnection, destinationVersion);
            } catch (const qor::LibraryException&) {
            }
        }
        // The schemas were read through these connections and may still hold them, so they go
        // first. Qt expects no copy of a connection to be in use when it is removed.
        from.reset();
        to.reset();
        qor::vcl::closeConnection(destinationConnection);
        qor::vcl::closeConnection(sourceConnection);
        // The inner handler has ended by now, so this passes on the failure of the copy itself.
        throw;
    }
    // The same order of release as after a failure: schemas first, connections second.
    from.reset();
    to.reset();
    qor::vcl::closeConnection(destinationConnection);
    qor::vcl::closeConnection(sourceConnection);
    logger.showProgress();
    log << total << " records copied\n";
    // Replaces the hints in the memo with the log, whose last line of text gives the number of
    // records.
    qor::vcl::setControlText(*Memo, STRING(log.str().c_str()));
}
