/*
 * Lays a path field beside its button and fills it from the directory selector, writing to the
 * field only once the selector returns true.
 */
#include "Source/Ledra/forms/folder_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "frond/dialogs.h"

QHBoxLayout* folderRow(QLineEdit* edit, QToolButton* button)
{
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(button);
    return row;
}

void chooseFolder(QWidget* parent, QLineEdit* edit)
{
    QString chosen;
    if (frond::selectDirectory(parent, edit->text(), chosen))
        edit->setText(chosen);
}
