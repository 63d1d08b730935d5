/*
 * Finds the configured report folder, lists the definitions in it and starts the viewer on one of
 * them. The folder must end in '/', because reportFileNames puts the file pattern straight behind
 * it.
 */
#include "Source/Ledra/client/reports.h"

#include <QProcess>

#include "Source/Ledra/client/schema_location.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "qor/directory.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;

STRING reportFolder(TConfigDataModule& config)
{
    return besideProgram(withTrailingSlash(config.getString(config_entry::reportPath, config_entry::defaultReportPath)));
}

QStringList reportFileNames(const STRING& folder)
{
    qor::DirectoryList listing;
    listing.readDirectory(folder + reportFilePattern);
    QStringList names;
    // A subfolder whose name happens to match the pattern is left out.
    for (auto* entry = listing.getFirst(); entry; entry = qor::DirectoryList::getNext(entry))
        if (!entry->value.isFolder)
            names.append(qor::vcl::toQString(entry->value.name));
    return names;
}

void startReportViewer(const QString& reportPath)
{
    QProcess viewer;
    viewer.setProgram(qor::vcl::toQString(besideProgram(reportViewerProgram)));
    viewer.setArguments({QString::fromLatin1(reportViewerAlias), reportPath});
    // The detached viewer lives on after this local QProcess is destroyed.
    if (!viewer.startDetached())
        throw ReportViewerError(QStringLiteral("Cannot start %1: %2").arg(viewer.program(), viewer.errorString()));
}
