/*
 * Arranges the small dialogs and ties them to the main window, which is looked up afresh at each
 * call, so no window pointer is kept; Cancel is connected here, while each dialog must connect OK
 * itself.
 */
#include "Source/Ledra/forms/form_layout.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "Source/Ledra/repository/items/item_window.h"
#include "frond/screen_fit.h"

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

QWidget* programMainWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    return nullptr;
}

void centreOnMainWindow(QWidget& form)
{
    const QWidget* window = programMainWindow();
    if (!window)
        return;
    // frameGeometry includes the title bar and borders, and move places the corner of that frame,
    // so the two agree. A 400 by 300 form over a window centred at (960, 540) goes to about (760,
    // 390).
    QRect placed = form.frameGeometry();
    placed.moveCenter(window->frameGeometry().center());
    form.move(placed.topLeft());
    frond::keepOnScreen(form);
}

void showInMainWindow(THE_ITEM* item, int32_t selectId)
{
    ItemWindow* window = itemWindow();
    if (!item || !window)
        return;
    window->showItem(item, selectId, true);
    if (QWidget* main = programMainWindow()) {
        main->raise();
        main->activateWindow();
        main->setFocus();
    }
}
