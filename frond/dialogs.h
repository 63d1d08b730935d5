#pragma once
// What every layer may ask of the user, on Qt Core alone: modal results as the forms'
// handlers count them, message boxes and questions, the directory selector, the
// open-file and save-file choosers, and the dialogs that ask for a login or a
// password, with the hand-over of a worker's request to the GUI thread.
// Each is a hook. An empty hook gives the default answer of a dialog that nobody can
// see: a box ends as its close box would (mrCancel), the choosers as Cancel, the login
// and password dialogs with mrCancel. The window library installs the standard box and
// choosers (frond/modal_dialogs.h; frond::GuardedApplication does so for its program), the
// program its login and password forms, tests handlers of their own. The hooks are services of their own (qor/service.h), listed at the end:
// each setter returns what it replaces, each installer installs for a scope and puts
// the previous one back.

#include <QString>
#include <QStringList>

#include <functional>

#include "qor/service.h"

class QWidget;

namespace frond {

// Modal results.
constexpr int mrNone = 0;   // still showing
constexpr int mrOk = 1;     // ended by OK
constexpr int mrCancel = 2; // ended by Cancel, the close box or Escape
constexpr int mrYes = 6;    // a question answered Yes
constexpr int mrNo = 7;     // a question answered No

// Shows the directory selector modally over parent, starting in startFolder when that
// is not empty. On OK: true with the chosen folder in chosen; on Cancel: false, and
// chosen is left as it was.
bool selectDirectory(QWidget* parent, const QString& startFolder, QString& chosen);

// What selectDirectory runs; an empty function answers Cancel. Returns the chooser it
// replaces.
using DirectoryChooser = std::function<bool(QWidget* parent, const QString& startFolder, QString& chosen)>;
DirectoryChooser setDirectoryChooser(DirectoryChooser chooser);

// What a file chooser offers beyond the name: its title (empty: the standard one),
// the entries of its type filter ("Bitmaps (*.bmp)"; none: every file) and the entry
// chosen, preselected on the way in and the user's on OK.
struct FileChooserOptions {
    QString title;
    QStringList filters;
    int chosenFilter = 0;
};

// Shows the chooser of one existing file modally over parent, starting in startFolder
// with proposedFile (a path or a name; either may be empty) proposed. On OK: true with
// the chosen file's full path in chosen and the filter entry chosen in options; on
// Cancel: false, and chosen and options are left as they were. The working directory
// stays as it is.
bool selectOpenFile(QWidget* parent, const QString& startFolder, const QString& proposedFile, QString& chosen);
bool selectOpenFile(QWidget* parent, const QString& startFolder, const QString& proposedFile, QString& chosen,
                    FileChooserOptions& options);

// What the choosers run; an empty function answers Cancel. Each setter returns the
// chooser it replaces.
using FileChooser = std::function<bool(QWidget* parent, const QString& startFolder, const QString& proposedFile,
                                       QString& chosen, FileChooserOptions& options)>;
using OpenFileChooser = FileChooser;
OpenFileChooser setOpenFileChooser(OpenFileChooser chooser);

// Shows the chooser of a file to write modally over parent, starting in startFolder
// (empty: where the chooser last was) with proposedFile (a path or a name; either may
// be empty) proposed. On OK: true with the chosen file's full path in chosen, which
// need not exist, and the filter entry chosen in options; on Cancel: false, and chosen
// and options are left as they were. The working directory stays as it is.
bool selectSaveFile(QWidget* parent, const QString& startFolder, const QString& proposedFile, QString& chosen);
bool selectSaveFile(QWidget* parent, const QString& startFolder, const QString& proposedFile, QString& chosen,
                    FileChooserOptions& options);

using SaveFileChooser = FileChooser;
SaveFileChooser setSaveFileChooser(SaveFileChooser chooser);

// ---- Message boxes and questions ----

// The buttons of a box, or-ed.
constexpr int buttonOk = 0x1;
constexpr int buttonCancel = 0x2;
constexpr int buttonYes = 0x4;
constexpr int buttonNo = 0x8;

enum class BoxIcon { none, information, warning, error, question };

struct MessageBoxRequest {
    QString text;
    QString caption;
    int buttons = buttonOk;
    BoxIcon icon = BoxIcon::none;
};

// Shows a box modally through the installed handler and returns the modal result of
// the button that ended it (mrCancel for the close box or Escape, and without a
// handler). Only the GUI thread shows widgets: called on another thread while an
// application runs, the request is handed to the GUI thread, and the caller waits for
// the answer.
int messageBox(const MessageBoxRequest& request);

// A question with Yes and No: true for Yes.
bool askYesNo(const QString& text, const QString& caption, BoxIcon icon = BoxIcon::question);

using MessageBoxHandler = std::function<int(const MessageBoxRequest& request)>;
// What messageBox runs; an empty function answers mrCancel. Returns the handler it
// replaces.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// ---- Asking for a login or a password ----

// What the login dialog asks for.
struct Credentials {
    QString userName;
    QString password;
    // The dialog opens showing userName and password (a remembered login) instead of
    // what it showed last.
    bool offered = false;
};

// Shows the login dialog with the caption, its user name field preset with
// typed.userName when that is not empty: mrOk with the typed texts in typed, else
// mrCancel with typed as it was. The password dialog likewise, for one password.
// Handed to the GUI thread as messageBox is. Without an installed dialog nobody can
// answer: mrCancel.
int loginDialog(const QString& caption, Credentials& typed);
int passwordDialog(QString& password);

using LoginDialog = std::function<int(const QString& caption, Credentials& typed)>;
using PasswordDialog = std::function<int(QString& password)>;
// What loginDialog and passwordDialog run. Each returns the dialog it replaces.
LoginDialog setLoginDialog(LoginDialog dialog);
PasswordDialog setPasswordDialog(PasswordDialog dialog);

// ---- Work that must run on the GUI thread ----

// Runs work on the GUI thread: here when this is it (or no application runs), else
// handed over while the caller waits; an exception of work reaches the caller. For
// what only the GUI thread may do beyond the dialogs (objects of that thread, such as
// the desktop's keychain jobs).
void runOnGuiThread(const std::function<void()>& work);

// ---- The hooks as services ----

namespace services {
qor::Service<DirectoryChooser>& directoryChooser();
qor::Service<OpenFileChooser>& openFileChooser();
qor::Service<SaveFileChooser>& saveFileChooser();
qor::Service<MessageBoxHandler>& messageBoxHandler();
qor::Service<LoginDialog>& loginDialog();
qor::Service<PasswordDialog>& passwordDialog();
} // namespace services

using DirectoryChooserInstaller = qor::ServiceInstaller<DirectoryChooser, &services::directoryChooser>;
using OpenFileChooserInstaller = qor::ServiceInstaller<OpenFileChooser, &services::openFileChooser>;
using SaveFileChooserInstaller = qor::ServiceInstaller<SaveFileChooser, &services::saveFileChooser>;
using MessageBoxHandlerInstaller = qor::ServiceInstaller<MessageBoxHandler, &services::messageBoxHandler>;
using LoginDialogInstaller = qor::ServiceInstaller<LoginDialog, &services::loginDialog>;
using PasswordDialogInstaller = qor::ServiceInstaller<PasswordDialog, &services::passwordDialog>;

} // namespace frond
