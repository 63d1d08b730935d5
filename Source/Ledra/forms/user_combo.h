#pragma once
// The user list of a combo box: every user (user_tab rows of type 0) in the order of
// the user cache (qor/vcl/users.h), and the window function that brings a form to the
// front.

#include <cstdint>

#include "qor/string.h"

class QComboBox;
class QWidget;

namespace qor::vcl {

// Empties the combo box, reloads the cache with every user (loadUsers) and lists
// their names in the cache's order, which is that of the last lookup's mode: by id
// after a lookup by id, by name after one by name. Selects the user with the id, or
// nothing (index -1). getUserIdAt maps a selected index back while no lookup comes in
// between. DatabaseError when the users cannot be read.
void fillUserCombo(QComboBox& comboBox, const STRING& databaseName, int32_t id);

// Brings the control's window to the front, makes it the active window and gives the
// control the focus, letting pending events run between the steps.
void bringToFront(QWidget& control);

} // namespace qor::vcl
