#pragma once
// Every process-wide service of the client, each with the installer that puts the
// previous value back when it goes: the progress window and the reminders' hooks.
// The program installs them with the repository's in one place
// (Source/Ledra/client/program_services.h); tests install their own for their run.

#include <functional>

#include "qor/service.h"

class QWidget;
class TStatusForm;

namespace services {

// The program's progress window; none before the start-up makes it.
qor::Service<TStatusForm*>& progressWindow();
// The reminders' window (null while none exists), asked by the reminder timer.
qor::Service<std::function<QWidget*()>>& reminderWindow();
// The reminders' check that shows their window when something is due.
qor::Service<std::function<void()>>& checkReminders();

} // namespace services

using ProgressWindowInstaller = qor::ServiceInstaller<TStatusForm*, &services::progressWindow>;
using ReminderWindowInstaller = qor::ServiceInstaller<std::function<QWidget*()>, &services::reminderWindow>;
using CheckRemindersInstaller = qor::ServiceInstaller<std::function<void()>, &services::checkReminders>;

// The installed progress window, or null.
TStatusForm* statusForm();
