/*
 * Runs the Setup window. FormShow reads the description, checks permissions and proposes the four
 * paths; PathChanged allows Install once the needed ones are filled in; ButtonInstallClick then
 * drives the whole installation on the window's own thread. The file groups, engine, database and
 * start menu steps share one log, one record and one list of obsolete files, so their order
 * matters: what is still on that list at the end is deleted, and the record is written after that.
 */
#include "Source/Installer/setup/installer_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <exception>
#include <vector>

#include "Source/Installer/database_installation.h"
#include "Source/Installer/file_installation.h"
#include "Source/Installer/icon_programs.h"
#include "Source/Installer/installer_error.h"
#include "Source/Installer/installer_texts.h"
#include "Source/Installer/setup_log.h"
#include "Source/Installer/start_menu.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "frond/open_file.h"
#include "frond/text.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/process.h"
#include "qor/vcl/alias.h"
#include "qor/vcl/db_connector.h"
#include "qor/vcl/registry.h"

namespace {

using installer::installerText;
using qor::STRING;

constexpr int failureStatus = 1;

STRING pathOf(const QString& text) { return qor::nameFromSystem(text.toUtf8().toStdString()); }
QString textOf(const STRING& path) { return frond::toQString(path); }

// The entries of a listing that are no "." or "..".
int realEntries(const qor::DirectoryList& list)
{
    // Leaves out "." and "..", so a listing of an otherwise empty folder counts as 0 and FormShow
    // can tell that there is no data to install.
    int count = 0;
    for (auto* node = list.getFirst(); node; node = qor::DirectoryList::getNext(node))
        if (!(node->value.name == ".") && !(node->value.name == ".."))
            ++count;
    return count;
}

int entriesOf(const qor::DirectoryList& list)
{
    // Counts every node, "." and ".." included; install sums these counts for the range of the
    // progress bar.
    int count = 0;
    for (auto* node = list.getFirst(); node; node = qor::DirectoryList::getNext(node))
        ++count;
    return count;
}

// The folder of the alias file, where the engine's settings live.
STRING aliasFileFolder()
{
    const STRING file = qor::vcl::aliasFilePath();
    // A result of 0 or less covers both a path without a slash and a file directly below the root;
    // neither gives a folder to propose.
    const int slash = file.searchCharBackwards('/');
    return slash <= 0 ? STRING() : file.leftString(slash);
}

} // namespace

// Only builds the widgets; the description is read in FormShow. No edit may be given a text in
// here, because textChanged would call PathChanged before the later edits and ButtonInstall exist.
TInstallerForm::TInstallerForm(TConfigDataModule& configDataModule, const QString& setupFolder,
                               installer::PlaceTable places, QWidget* parent)
    : installer::InstallerWindow(parent), configDataModule(configDataModule), setupFolder(pathOf(setupFolder)), places(places)
{
    setWindowTitle(QString::fromLatin1(caption));
    auto* layout = new QGridLayout(this);
    const auto row = [this, layout](int at, const char* label, QLabel*& labelWidget, QLineEdit*& edit,
                                    QPushButton*& button) {
        labelWidget = new QLabel(QString::fromLatin1(label), this);
        edit = new QLineEdit(this);
        edit->setMinimumWidth(360);
        button = new QPushButton(QStringLiteral("Select..."), this);
        layout->addWidget(labelWidget, at, 0);
        layout->addWidget(edit, at, 1);
        layout->addWidget(button, at, 2);
        // The click handler runs long after this lambda has returned, so it keeps its own copy of
        // the pointer to the edit.
        QLineEdit* const field = edit;
        connect(edit, &QLineEdit::textChanged, this, [this] { PathChanged(); });
        connect(button, &QPushButton::clicked, this, [this, field] { frond::runGuarded([&] { SelectPath(field); }); });
    };
    row(0, "Destination:", Label1, EditDestination, ButtonSelectDestination);
    row(1, "BDE Path:", Label2, EditBDE, ButtonSelectBDE);
    row(2, "Data Path:", Label3, EditDataPath, ButtonSelectDataPath);
    row(3, "Start menu:", Label4, EditStartMenu, ButtonSelectStartMenu);
    LabelStatus = new QLabel(QStringLiteral("Status"), this);
    layout->addWidget(LabelStatus, 4, 0, 1, 3);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar, 5, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonInstall = new QPushButton(QStringLiteral("Install"), this);
    ButtonInstall->setEnabled(false);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(ButtonInstall);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons, 6, 0, 1, 3);
    connect(ButtonInstall, &QPushButton::clicked, this, [this] { ButtonInstallClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
}

TInstallerForm::~TInstallerForm() = default;

void TInstallerForm::status(const STRING& text)
{
    LabelStatus->setText(textOf(text));
    // The installation blocks the event loop, so pending events are handled here to let the new
    // text appear. Other events can come in at the same time, which is why the installing flag and
    // the disabled buttons must be set before the work starts.
    frond::pumpMessages();
}

// Prepares the form in order of dependence: the description, the permission checks, then a
// proposal for each path. A standard exception from one of these steps is shown and ends the
// program with failureStatus, so a window that stays open has a description and a record to work
// with.
void TInstallerForm::FormShow()
{
    try {
        m_setup = installer::readSetupDescription(setupFolder + "/setup.xml");
        if (m_setup.hasBde) {
            m_aliasName = m_setup.aliasName;
            m_oldAliasName = m_aliasName + "_OLD";
            m_backupAliasName = m_aliasName + "_BACKUP";
            m_dbVersion = m_setup.dbVersion;
            m_bdeResource = m_setup.bdeResource;
        } else {
            // With both needs off, PathChanged accepts empty engine and data paths and install
            // skips both steps. The data edit is disabled further down, because m_dataFiles is not
            // filled in this case.
            m_needBde = false;
            m_needData = false;
            EditBDE->setEnabled(false);
            ButtonSelectBDE->setEnabled(false);
        }
        if (m_needBde)
            m_bdeFiles.findFiles(setupFolder + "/" + installer::bdeGroup, STRING());
        if (m_needData)
            m_dataFiles.findFiles(setupFolder + "/" + installer::dataGroup, STRING());
        // The record adds its elements to the tree that m_setup points to, so m_setup must not be
        // read again or replaced while m_record is in use.
        m_record = std::make_unique<installer::InstalledItems>(*m_setup.setup);
        qor::DirectoryList beside;
        beside.readDirectory(setupFolder + "/*");
        // Setup files lying beside setup.xml whose names begin with "uninstall" are kept apart
        // from the groups; install copies them into the program folder.
        for (auto* node = beside.getFirst(); node; node = qor::DirectoryList::getNext(node))
            if (node->value.name.beginsWithI("uninstall"))
                m_uninstallFiles.addElement(node->value);

        qor::vcl::Registry machine(qor::vcl::RegistryScope::machine);
        // Permission is tested before the user fills in anything. It is the same key into which
        // install later writes "path", and that value is what the next Setup proposes as the
        // destination.
        if (!machine.openKey(installer::appRegistryKey(m_setup.app), true) || !installer::keyWritable(machine))
            throw installer::InstallerError(installerText(installer::textNoPermission));
        STRING destination = machine.readString(STRING("path")).value_or(STRING());
        machine.closeKey();
        if (destination.isEmpty())
            destination = installer::resolveDestination(
                m_setup.app, m_setup.groups.getOrCreateElement(STRING(installer::programGroup)).value.destination,
                places);
        if (!destination.isEmpty())
            EditDestination->setText(textOf(destination));
        // Tested even when the registry has supplied a folder, since the test looks at the
        // description and not at the edit.
        if (hasUndefinedDestination())
            throw installer::InstallerError(installerText(installer::textUndefinedDestination));

        STRING engineFolder;
        bool engineInstalled = false;
        if (m_needBde) {
            qor::vcl::Registry engine(qor::vcl::RegistryScope::machine);
            if (!engine.openKey(STRING(installer::engineKey), true) || !installer::keyWritable(engine))
                throw installer::InstallerError(installerText(installer::textNoPermission));
            // A DLLPATH value marks the engine as installed even if its first entry turns out
            // empty; the folder then falls back to that of the alias file, as it does for a first
            // installation.
            if (const std::optional<STRING> dllPath = engine.readString(STRING("DLLPATH"))) {
                engineFolder = installer::firstPathEntry(*dllPath);
                engineInstalled = true;
            }
            if (engineFolder.isEmpty())
                engineFolder = aliasFileFolder();
            if (!engineFolder.isEmpty())
                EditBDE->setText(textOf(engineFolder));
        }

        STRING dataFolder;
        // The alias is asked only when the engine is already there, so that an upgrade proposes
        // the folder the existing database lies in. Otherwise the default is built from the common
        // folder: /home/u/.local/share with author A and title T gives /home/u/.local/share/A/T.
        if (engineInstalled) {
            try {
                dataFolder = qor::vcl::aliasPhysicalPath(m_aliasName);
            } catch (const qor::LibraryException&) {
                // An alias file that cannot be read proposes the default folder.
            }
        }
        if (dataFolder.isEmpty()) {
            const STRING common = installer::getCommonAppDataDir();
            if (!common.isEmpty())
                dataFolder = common + "/" + m_setup.app.author + "/" + m_setup.app.title;
        }
        // A description may ask for data while the DATA folder holds no files. The need is then
        // dropped, or the empty, disabled edit would keep Install disabled for good.
        if (realEntries(m_dataFiles) > 0) {
            if (!dataFolder.isEmpty())
                EditDataPath->setText(textOf(dataFolder));
        } else {
            EditDataPath->clear();
            EditDataPath->setEnabled(false);
            ButtonSelectDataPath->setEnabled(false);
            m_needData = false;
        }
        EditStartMenu->setText(textOf(installer::getCommonProgramsDir() + "/" + m_setup.iconsGroup));
        // Called once more by hand: textChanged comes only when a text really changes, while
        // m_needBde and m_needData may have changed without that.
        PathChanged();
    } catch (const std::exception& failure) {
        errorBox(STRING(failure.what()));
        endProgram(failureStatus);
    }
}

// Judges the description's program group alone. With placesOf32BitMachine, $ProgramFiles64
// resolves to an empty folder and the result is true; a description without the group gives false.
bool TInstallerForm::hasUndefinedDestination()
{
    const int at = m_setup.groups.findElement(STRING(installer::programGroup));
    if (at < 0)
        return false;
    return installer::resolveDestination(m_setup.app, m_setup.groups[static_cast<uint32_t>(at)].value.destination,
                                         places)
        .isEmpty();
}

void TInstallerForm::PathChanged()
{
    // An empty engine or data path blocks the button only while that part is needed. The
    // installing flag keeps it disabled when a text changes in the middle of the work.
    ButtonInstall->setEnabled(!installing && !EditDestination->text().isEmpty() &&
                              (!EditBDE->text().isEmpty() || !m_needBde) &&
                              (!EditDataPath->text().isEmpty() || !m_needData) && !EditStartMenu->text().isEmpty());
}

void TInstallerForm::SelectPath(QLineEdit* edit)
{
    STRING start = pathOf(edit->text());
    // Starts the dialog at the nearest folder that exists: for /home/u/opt/A/T with only /home/u
    // present, three names are cut off. If nothing on the way exists, the dialog gets an empty
    // start. Cancelling it leaves the edit as it was.
    while (!start.isEmpty() && qor::exists(start) == qor::notFound && start.searchChar('/') >= 0)
        start = start.leftString(start.searchCharBackwards('/'));
    if (qor::exists(start) == qor::notFound)
        start = STRING();
    QString chosen;
    if (frond::selectDirectory(this, textOf(start), chosen))
        edit->setText(chosen);
}

void TInstallerForm::ButtonCancelClick() { endProgram(0); }

void TInstallerForm::ButtonInstallClick()
{
    // Guards against a second run, since status handles events while the first is still at work.
    if (installing)
        return;
    installing = true;
    ButtonInstall->setEnabled(false);
    ButtonCancel->setEnabled(false);
    // Qt does not support exceptions that leave a slot, so all of them end here as a message box.
    // The window then stays usable for another attempt.
    try {
        checkDestinations();
        install();
    } catch (const qor::LibraryException& failure) {
        frond::showExceptionBox(QString::fromUtf8(failure.what()));
    } catch (...) {
        frond::showExceptionBox(QString::fromLatin1(frond::unknownErrorText));
    }
    // Must be reset before PathChanged is called, which would otherwise leave Install disabled.
    // Once endStatus is set the program is about to end, and the buttons stay off.
    installing = false;
    if (!endStatus) {
        ButtonCancel->setEnabled(true);
        PathChanged();
    }
}

STRING TInstallerForm::getPathText(const QLineEdit* edit) const
{
    STRING text = pathOf(edit->text());
    // Callers append "/setup.xml" and the like, so trailing slashes go: "/opt/x//" becomes
    // "/opt/x". A lone "/" is kept.
    while (text.getLength() > 1 && text.endsWith("/"))
        text.setLength(text.getLength() - 1);
    return text;
}

// Makes sure, before the first file is copied, that every group has a folder. The program group
// takes the user's edit and the others the place table, the same choice the loop in install makes,
// so the two must be changed together.
void TInstallerForm::checkDestinations()
{
    for (uint32_t i = 0; i < m_setup.groups.size(); ++i) {
        const STRING destination = m_setup.groups[i].getKey() == installer::programGroup
                                       ? getPathText(EditDestination)
                                       : installer::resolveDestination(m_setup.app, m_setup.groups[i].value.destination,
                                                                       places);
        if (destination.isEmpty())
            throw installer::InstallerError(installerText(installer::textUndefinedDestination));
    }
}

// Copies one group with the window's status line and progress bar attached. Each call makes its
// own FileInstaller, while log, record and obsolete list are handed on from group to group.
// Callers that have no use for the resulting mode pass null.
void TInstallerForm::installGroupFiles(installer::SetupLog& log, const STRING& group, const qor::DirectoryList& files,
                                       const STRING& destination, int* mode)
{
    installer::InstallProgress progress;
    progress.status = [this](const STRING& text) { status(text); };
    progress.step = [this] { ProgressBar->setValue(ProgressBar->value() + 1); };
    installer::FileInstaller installation(setupFolder, log, *m_record, m_obsoleteFiles, progress);
    const int result = installation.installGroup(group, files, destination);
    if (mode)
        *mode = result;
}

// Does the work from the first question to the last. A refusal, missing packages or a log that
// cannot be opened return before any file is copied and leave the window open. Later failures
// mostly travel as exceptions to ButtonInstallClick; files already copied stay, and the next
// attempt starts with a fresh record.
void TInstallerForm::install()
{
    const STRING displayName = m_setup.app.displayName();
    if (frond::messageBox({textOf(installerText(installer::textConfirm, displayName)),
                           textOf(installerText(installer::textInstallCaption)), frond::buttonYes | frond::buttonNo,
                           frond::BoxIcon::question}) != frond::mrYes)
        return;
    // Checked before the log is opened, so that a system lacking packages gets no installation
    // folder.
    if (m_needBde) {
        const std::vector<STRING> missing = installer::missingPackages(installer::readPackageList(
            setupFolder + "/" + installer::bdeGroup + "/" + installer::packageListName));
        if (!missing.empty()) {
            errorBox(installer::missingPackagesText(missing));
            return;
        }
    }
    // Taken after the confirmation, so the time the question stood open does not count;
    // installDatabase receives it as the start of this run.
    startTime = std::time(nullptr);
    const STRING folder = getPathText(EditDestination);
    const STRING recordPath = folder + "/setup.xml";
    const STRING logPath = folder + "/setup.log";
    std::unique_ptr<installer::SetupLog> opened;
    try {
        // The log is the first file in the installation folder, so the folder has to be made
        // before it. This step has its own catch because a failure here is reported with the text
        // for the log.
        qor::makePath(logPath);
        opened = std::make_unique<installer::SetupLog>(logPath);
    } catch (const qor::LibraryException&) {
        frond::messageBox({textOf(installerText(installer::textCannotCreateLog)),
                           textOf(installerText(installer::textInstallCaption)), frond::buttonOk,
                           frond::BoxIcon::error});
        return;
    }
    installer::SetupLog& log = *opened;
    // Each attempt records what it does itself: a failed one's entries go.
    m_record->startAnew();
    m_obsoleteFiles = installer::ObsoleteFiles();
    // Has to happen before the new record is written, because that one replaces this same file. It
    // also needs the open log, which takes the note about an unreadable record.
    installer::readInstalledItems(recordPath, m_obsoleteFiles, log);
    // No group brings the log, so it is recorded by hand. Taking it off the obsolete list matters
    // on a repeated installation: the earlier record names the same path, and the clean-up below
    // would delete the log in use.
    m_record->addFile(logPath, installer::fileModeNew, STRING(installer::programGroup));
    m_obsoleteFiles.remove(logPath);

    // Data files count twice, all others once: 10 engine entries, 5 data entries, 2 uninstall
    // files and 30 group files give 10 + 10 + 2 + 30 = 52. QProgressBar ignores a value beyond its
    // maximum, so surplus steps do no harm.
    int maximum = entriesOf(m_bdeFiles) + 2 * entriesOf(m_dataFiles) + entriesOf(m_uninstallFiles);
    for (uint32_t i = 0; i < m_setup.groups.size(); ++i)
        maximum += static_cast<int>(m_setup.groups[i].value.files.size());
    ProgressBar->setRange(0, maximum);
    ProgressBar->setValue(0);

    // Keeps the highest mode over the description's groups; installBde hands it to
    // writeEngineValues. The uninstall files and the engine's own files pass null and do not
    // count.
    int highestMode = installer::groupUpToDate;
    for (uint32_t i = 0; i < m_setup.groups.size(); ++i) {
        const STRING group = m_setup.groups[i].getKey();
        const STRING destination =
            group == installer::programGroup
                ? folder
                : installer::resolveDestination(m_setup.app, m_setup.groups[i].value.destination, places);
        SETUP_LOG(log, "Installing " + group + " to " + destination);
        qor::DirectoryList files;
        installer::collectDirectoryFiles(files, setupFolder + "/" + group, STRING());
        int mode = installer::groupUpToDate;
        installGroupFiles(log, group, files, destination, &mode);
        if (mode > highestMode)
            highestMode = mode;
        SETUP_LOG(log, "Installed " + group + " to " + destination);
    }
    installGroupFiles(log, STRING(installer::uninstallGroup), m_uninstallFiles, folder, nullptr);

    // Written only after the groups are copied: if copying throws, the key still names the earlier
    // folder.
    qor::vcl::Registry machine(qor::vcl::RegistryScope::machine);
    if (machine.openKey(installer::appRegistryKey(m_setup.app), true))
        machine.writeString(STRING("path"), folder);
    machine.closeKey();

    if (m_needBde)
        installBde(log, highestMode);
    // installDatabase runs only when data is needed. Its result decides at the end between running
    // the upgrade program and asking the closing question.
    const bool upgrade = m_needData && installDatabase(log);

    installer::IconPrograms programs;
    if (m_setup.hasIcons) {
        status(installerText(installer::textCreatingShortCuts));
        // Gets no progress callbacks, so the menu's folders and entries do not move the bar.
        installer::FileInstaller menuFolders(setupFolder, log, *m_record, m_obsoleteFiles);
        programs = installer::installStartMenu(m_setup.setup->findElement(STRING("icons"), STRING()), m_setup.app,
                                               m_setup.groups,
                                               {getPathText(EditStartMenu), {folder, getPathText(EditBDE)}},
                                               menuFolders, *m_record, m_obsoleteFiles);
        try {
            openWithDefaultApplication(installer::menuStagingFolder(folder));
        } catch (const qor::LibraryException& failure) {
            // Showing the entries is a courtesy; the menu has them all the same.
            SETUP_LOG(log, STRING("Menu folder not shown: ") + failure.what());
        }
    }

    // Whatever is still listed was in the earlier installation and has not been installed again.
    // This must stay behind the groups, the engine, the database and the menu, or files that a
    // later step would still take off the list would be deleted.
    const qor::Array<STRING>& obsolete = m_obsoleteFiles.list();
    for (uint32_t i = 0; i < obsolete.size(); ++i) {
        SETUP_LOG(log, "Deleting " + obsolete[i]);
        qor::removeFile(obsolete[i]);
        SETUP_LOG(log, "Deleted " + obsolete[i]);
    }

    SETUP_LOG(log, STRING("Writing setup.xml"));
    // The program is already in place by now, so a record that cannot be written is noted in the
    // log and the installation carries on.
    try {
        m_record->write(recordPath);
    } catch (const qor::LibraryException& failure) {
        SETUP_LOG(log, STRING("setup.xml not written: ") + failure.what());
    }
    SETUP_LOG(log, STRING("setup.xml written"));

    // The upgrade program is run from its own folder and waited for. In this case the finished
    // message and the offer to start the program are left out, as they belong to the other branch.
    // An upgrade without a marked program takes that other branch too.
    if (upgrade && !programs.upgradeProgram.isEmpty()) {
        SETUP_LOG(log, "Change directory to " + programs.upgradeFolder);
        qor::setCurrentDirectory(programs.upgradeFolder);
        SETUP_LOG(log, "Executing " + programs.upgradeProgram);
        qor::runProgramAndWait(programs.upgradeProgram, {STRING("UPGRADE")});
        SETUP_LOG(log, STRING("Updated DB"));
    } else {
        activateWindow();
        raise();
        LabelStatus->setText(textOf(installerText(installer::textFinished)));
        // Without a main program the box only informs and has a single OK button, so the answer
        // counts only when a start was offered.
        const bool offerStart = !programs.mainProgram.isEmpty();
        STRING message = installerText(installer::textInstalled, displayName);
        if (offerStart)
            message = message + installerText(installer::textStartNow);
        const int answer = frond::messageBox(
            {textOf(message), textOf(installerText(installer::textInstallCaption)),
             offerStart ? frond::buttonYes | frond::buttonNo : frond::buttonOk,
             offerStart ? frond::BoxIcon::question : frond::BoxIcon::information});
        if (offerStart && answer == frond::mrYes) {
            qor::setCurrentDirectory(programs.mainFolder);
            qor::startProgram(programs.mainProgram, {});
        }
    }
    endProgram(0);
    SETUP_LOG(log, STRING("Setup completed."));
}

void TInstallerForm::installBde(installer::SetupLog& log, int highestMode)
{
    const STRING engineFolder = getPathText(EditBDE);
    status(installerText(installer::textConfiguringEngine));
    SETUP_LOG(log, STRING("Installing BDE"));
    // The engine's files are copied before its registry values are written, so the values do not
    // point to a folder that is still to be filled.
    installGroupFiles(log, STRING(installer::bdeGroup), m_bdeFiles, engineFolder, nullptr);
    SETUP_LOG(log, STRING("BDE installed"));
    qor::vcl::Registry engine(qor::vcl::RegistryScope::machine);
    if (!engine.openKey(STRING(installer::engineKey), true))
        return;
    installer::writeEngineValues(engine, engineFolder, m_bdeResource, highestMode);
}

// Lends the data module a connection for a single query. The module must let go of it before it is
// closed, since Qt expects no copy of a connection to be in use when it is removed. The -1 is the
// fallback handed to the query; a failure to connect is not caught here.
int TInstallerForm::getDbVersion(const STRING& aliasName)
{
    qor::vcl::DBconnector connector;
    connector.aliasName = aliasName;
    QSqlDatabase connection = connector.connect(false);
    configDataModule.setDatabase(connection);
    const int version = configDataModule.queryIntValue(STRING("dbVersion"), -1);
    configDataModule.setDatabase(QSqlDatabase());
    qor::vcl::closeConnection(connection);
    return version;
}

// Gathers the values and callbacks the database step needs, so that it can work without knowing
// the window. The step picks the destination it passes to installData itself. The callbacks refer
// to this form and to the log by reference and must not be kept beyond this call.
bool TInstallerForm::installDatabase(installer::SetupLog& log)
{
    installer::DatabaseSetup setup;
    setup.aliasName = m_aliasName;
    setup.dbVersion = m_dbVersion;
    setup.dataFolder = getPathText(EditDataPath);
    setup.start = startTime;
    setup.readDbVersion = [this](const STRING& alias) { return getDbVersion(alias); };
    setup.showError = [this](int textId) { errorBox(installerText(textId)); };
    setup.installData = [this, &log](const STRING& destination) {
        installGroupFiles(log, STRING(installer::dataGroup), m_dataFiles, destination, nullptr);
    };
    return installer::installDatabase(setup, log);
}
