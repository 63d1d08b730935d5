#pragma once
// The open-file chooser of a form, as the form keeps it between showings: the folder
// it starts in and the file it proposes. The chooser itself is frond::selectOpenFile,
// so that the program shows the standard one and tests script it.

#include <QString>

class QWidget;

struct OpenDialogSettings {
    QString InitialDir;
    QString FileName;

    // Shows the chooser over the parent: true with the chosen file's full path in
    // chosen, which becomes the proposal of the next showing; Cancel gives false and
    // changes nothing.
    bool execute(QWidget* parent, QString& chosen);
};
