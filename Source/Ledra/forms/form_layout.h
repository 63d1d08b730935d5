#pragma once
// The layout the small dialogs share: their labelled fields above a row of OK and
// Cancel at the right. OK becomes the default button; Cancel ends with Cancel. And
// the program's main window, over which a dialog opens and to which the lists of items
// hand the item a double click chose.

#include <cstdint>

class QDialog;
class QFormLayout;
class QPushButton;
class QWidget;
class THE_ITEM;

// Lays the fields and the buttons out in the dialog.
void layOutFieldsAndButtons(QDialog& dialog, QFormLayout* fields, QPushButton* ok, QPushButton* cancel);

// The program's main window: the visible QMainWindow, or null.
QWidget* programMainWindow();

// Moves the form, about to show, so that its centre is the centre of the program's
// main window, inside the screen; it stays where it is without one.
void centreOnMainWindow(QWidget& form);

// The item shown through the item window (item_window.h) with the row of the id
// selected and the shown item on the history, then the program's main window in front
// and focused; nothing for null or without an item window.
void showInMainWindow(THE_ITEM* item, int32_t selectId);
