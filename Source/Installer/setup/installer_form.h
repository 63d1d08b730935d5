#pragma once
// TInstallerForm, the window of Setup: started from the setup folder, it reads the
// installation description when it is first shown, proposes the installation folder,
// the database engine's folder (the alias file's), the data folder and the start
// menu's folder, and on Install copies the groups, sets up the engine and the
// database, deletes what an earlier installation no longer holds, writes the
// installed-items record and then runs the database upgrade or offers to start the
// installed program. Install and Cancel are disabled while the work runs (Cancel
// would destroy the window under it); the window repaints after each status text.

#include <QString>

#include <ctime>
#include <memory>

#include "Source/Installer/install_places.h"
#include "Source/Installer/installed_items.h"
#include "Source/Installer/setup_description.h"
#include "Source/Installer/window/installer_window.h"
#include "qor/directory.h"
#include "qor/string.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TConfigDataModule;

namespace installer {
class SetupLog;
}

class TInstallerForm : public installer::InstallerWindow {
public:
    static constexpr const char* caption = "Application Installer";

    // setupFolder: the folder of setup.xml, the groups and the uninstall.* files (the
    // program's own); places: the path variables of the machine.
    TInstallerForm(TConfigDataModule& configDataModule, const QString& setupFolder,
                   installer::PlaceTable places = installer::machinePlaces(), QWidget* parent = nullptr);
    ~TInstallerForm() override;

    QLabel* Label1;
    QLineEdit* EditDestination;
    QPushButton* ButtonSelectDestination;
    QLabel* Label2;
    QLineEdit* EditBDE;
    QPushButton* ButtonSelectBDE;
    QLabel* Label3;
    QLineEdit* EditDataPath;
    QPushButton* ButtonSelectDataPath;
    QLabel* Label4;
    QLineEdit* EditStartMenu;
    QPushButton* ButtonSelectStartMenu;
    QLabel* LabelStatus;
    QProgressBar* ProgressBar;
    QPushButton* ButtonInstall;
    QPushButton* ButtonCancel;

    // ---- Handlers ----

    // Reads and tests the description and proposes the folders; a failure shows its
    // box (caption "Error") and ends the program with 1.
    void FormShow() override;
    // Enables Install when the needed folders are given.
    void PathChanged();
    // Chooses a folder for the edit, starting at its text's nearest existing folder.
    void SelectPath(QLineEdit* edit);
    // checkDestinations, then install; a failure is shown in the exception box and the
    // window stays.
    void ButtonInstallClick();
    // Ends the program with 0.
    void ButtonCancelClick();

    bool hasUndefinedDestination();
    // InstallerError text 114 for a group whose destination resolves to nothing.
    void checkDestinations();
    void install();
    // The edit's text without a trailing '/'.
    qor::STRING getPathText(const QLineEdit* edit) const;

    void installBde(installer::SetupLog& log, int highestMode);
    bool installDatabase(installer::SetupLog& log);

private:
    void status(const qor::STRING& text);
    // The database's dbVersion on a connection of its own; -1 when it has none.
    int getDbVersion(const qor::STRING& aliasName);
    void installGroupFiles(installer::SetupLog& log, const qor::STRING& group, const qor::DirectoryList& files,
                           const qor::STRING& destination, int* mode);

    TConfigDataModule& configDataModule;
    qor::STRING setupFolder;
    installer::PlaceTable places;

    installer::SetupDescription m_setup; // m_setupDoc with what was read of it
    std::unique_ptr<installer::InstalledItems> m_record;
    qor::DirectoryList m_bdeFiles;
    qor::DirectoryList m_dataFiles;
    qor::DirectoryList m_uninstallFiles;
    installer::ObsoleteFiles m_obsoleteFiles;
    qor::STRING m_aliasName;
    qor::STRING m_oldAliasName;
    qor::STRING m_backupAliasName;
    qor::STRING m_bdeResource;
    int m_dbVersion = 0;
    bool m_needBde = true;
    bool m_needData = true;
    bool installing = false;
    std::time_t startTime = 0;
};
