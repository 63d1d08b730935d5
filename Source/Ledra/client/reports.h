#pragma once
// The report definitions of the Reports menu: the "*.qvr" files of the configured
// report folder, each started in the report viewer program beside the client.

#include <QString>
#include <QStringList>

#include <stdexcept>

#include "qor/string.h"

class TConfigDataModule;

// The report viewer program, beside the client, and the alias it is given.
constexpr const char* reportViewerProgram = "qvrViewer";
constexpr const char* reportViewerAlias = "LEDRA";
constexpr const char* reportFilePattern = "*.qvr";

// The report folder: the entry reportPath (default "reports/") made absolute against
// the program's file, with its final '/'. DatabaseError when it cannot be read.
qor::STRING reportFolder(TConfigDataModule& config);

// The names of the report definitions in the folder (ending in '/') in name order;
// none for a missing folder.
QStringList reportFileNames(const qor::STRING& folder);

// The report viewer could not be started: the program and the system's reason.
class ReportViewerError : public std::runtime_error {
public:
    explicit ReportViewerError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Starts the report viewer beside the program with the arguments "LEDRA" and the
// report's path, without a shell, and does not wait for it. ReportViewerError when it
// cannot be started.
void startReportViewer(const QString& reportPath);
