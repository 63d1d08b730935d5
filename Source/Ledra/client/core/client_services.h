#pragma once
// Every process-wide service of the client, each with the installer that puts the
// previous value back when it goes: the progress window, the reminders' hooks and the
// windows that show one version of a file (EXIF data, attribute values), the editor
// that shows an XML result.
// The program installs them with the repository's in one place
// (Source/Ledra/client/program_services.h); tests install their own for their run.

#include <cstdint>
#include <functional>

#include "Source/Ledra/repository/items/item.h"
#include "qor/service.h"

class QWidget;
class TStatusForm;

// A window that shows one version of a file item, modally.
using VersionWindow = std::function<void(const ItemPointer& file, int32_t version)>;
// What shows a local XML file: the editor program.
using XmlEditorStart = std::function<void(const qor::STRING& path)>;

namespace services {

// The program's progress window; none before the start-up makes it.
qor::Service<TStatusForm*>& progressWindow();
// The reminders' window (null while none exists), asked by the reminder timer.
qor::Service<std::function<QWidget*()>>& reminderWindow();
// The reminders' check that shows their window when something is due.
qor::Service<std::function<void()>>& checkReminders();

// The EXIF data of a version; none until the EXIF window installs itself.
qor::Service<VersionWindow>& exifWindow();
// The attribute values of a version; none until the program installs the attributes
// window.
qor::Service<VersionWindow>& attributesWindow();
// In place of the editor program Tavel; empty: Tavel.
qor::Service<XmlEditorStart>& xmlEditor();

} // namespace services

using ProgressWindowInstaller = qor::ServiceInstaller<TStatusForm*, &services::progressWindow>;
using ReminderWindowInstaller = qor::ServiceInstaller<std::function<QWidget*()>, &services::reminderWindow>;
using CheckRemindersInstaller = qor::ServiceInstaller<std::function<void()>, &services::checkReminders>;
using ExifWindowInstaller = qor::ServiceInstaller<VersionWindow, &services::exifWindow>;
using AttributesWindowInstaller = qor::ServiceInstaller<VersionWindow, &services::attributesWindow>;
using XmlEditorInstaller = qor::ServiceInstaller<XmlEditorStart, &services::xmlEditor>;

// The version in the installed EXIF window; without one the box "The EXIF window is
// not available." (caption "Ledra", information icon).
void showExifOf(const ItemPointer& file, int32_t version);
// The version in the installed attributes window; without one the box "The attributes
// window is not available." (caption "Ledra", information icon).
void showVersionAttributes(const ItemPointer& file, int32_t version);

// The editor program Tavel in this program's folder.
qor::STRING tavelProgramPath();
// The file in the installed editor, or in Tavel started beside the caller with the
// path as its one argument (detached, no shell); false when Tavel cannot be started.
bool openInXmlEditor(const qor::STRING& path);
