/*
 * Refills a combo box from the shared user cache and brings a control's window to the front.
 */
#include "Source/Ledra/forms/user_combo.h"

#include <QApplication>
#include <QComboBox>
#include <QWidget>

#include "qor/vcl/qt_text.h"
#include "qor/vcl/users.h"

namespace qor::vcl {

void fillUserCombo(QComboBox& comboBox, const STRING& databaseName, int32_t id)
{
    comboBox.clear();
    loadUsers(databaseName);
    int selected = -1;
    // Box position i is userCache[i]: with ids 4, 9, 7 the id 9 selects index 1, and an unknown id
    // leaves -1, nothing selected.
    for (uint32_t i = 0; i < userCache.size(); ++i) {
        comboBox.addItem(toQString(userCache[i].userName));
        if (userCache[i].id == id)
            selected = static_cast<int>(i);
    }
    comboBox.setCurrentIndex(selected);
}

void bringToFront(QWidget& control)
{
    QApplication::processEvents();
    control.raise();
    control.setFocus();
    QApplication::processEvents();
    QWidget* window = control.window();
    window->raise();
    window->activateWindow();
    QApplication::processEvents();
}

} // namespace qor::vcl
