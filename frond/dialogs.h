#pragma once
// What every form shares of dialogs: modal results as the forms' handlers count them,
// showing a dialog modally, and the directory selector. The directory selector is a
// hook: tests (and a program that wants another one) put a chooser of their own in
// place of the standard folder dialog.

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace frond {

// Modal results.
constexpr int mrNone = 0;   // still showing
constexpr int mrOk = 1;     // ended by OK
constexpr int mrCancel = 2; // ended by Cancel, the close box or Escape

// Shows the dialog modally until it ends: mrOk when it was accepted, else mrCancel.
int showModal(QDialog& dialog);

// Shows the directory selector modally over parent, starting in startFolder when that
// is not empty. On OK: true with the chosen folder in chosen; on Cancel: false, and
// chosen is left as it was.
bool selectDirectory(QWidget* parent, const QString& startFolder, QString& chosen);

// What selectDirectory runs. An empty function stands for the standard folder
// dialog. Returns the chooser it replaces.
using DirectoryChooser = std::function<bool(QWidget* parent, const QString& startFolder, QString& chosen)>;
DirectoryChooser setDirectoryChooser(DirectoryChooser chooser);

} // namespace frond
