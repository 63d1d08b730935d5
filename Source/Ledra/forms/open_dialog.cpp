/*
 * Asks for a file to open; a local holds the answer, so Cancel changes nothing.
 */
#include "Source/Ledra/forms/open_dialog.h"

#include "frond/dialogs.h"

bool OpenDialogSettings::execute(QWidget* parent, QString& chosen)
{
    QString file;
    if (!frond::selectOpenFile(parent, InitialDir, FileName, file))
        return false;
    FileName = file;
    chosen = file;
    return true;
}
