#include "frond/dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QWidget>

#include <utility>

namespace frond {

namespace {

constexpr const char* directorySelectorCaption = "Directory Selector";

DirectoryChooser& installedChooser()
{
    static DirectoryChooser chooser;
    return chooser;
}

bool standardChooser(QWidget* parent, const QString& startFolder, QString& chosen)
{
    const QString folder =
        QFileDialog::getExistingDirectory(parent, QString::fromLatin1(directorySelectorCaption), startFolder);
    if (folder.isEmpty())
        return false;
    chosen = folder;
    return true;
}

} // namespace

int showModal(QDialog& dialog) { return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel; }

bool selectDirectory(QWidget* parent, const QString& startFolder, QString& chosen)
{
    const DirectoryChooser& chooser = installedChooser();
    return chooser ? chooser(parent, startFolder, chosen) : standardChooser(parent, startFolder, chosen);
}

DirectoryChooser setDirectoryChooser(DirectoryChooser chooser)
{
    return std::exchange(installedChooser(), std::move(chooser));
}

} // namespace frond
