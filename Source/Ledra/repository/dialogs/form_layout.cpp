/*
 * Nests the two layouts in one that the dialog owns and connects Cancel only; what a click on OK
 * does is left for the caller to connect.
 */
#include "Source/Ledra/repository/dialogs/form_layout.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

void layOutFieldsAndButtons(QDialog& dialog, QFormLayout* fields, QPushButton* ok, QPushButton* cancel)
{
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* whole = new QVBoxLayout(&dialog);
    whole->addLayout(fields);
    whole->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}
