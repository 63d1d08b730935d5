#pragma once
// The layout the small dialogs share: their labelled fields above a row of OK and
// Cancel at the right. OK becomes the default button; Cancel ends with Cancel. And
// the program's main window, over which a dialog opens.

class QDialog;
class QFormLayout;
class QPushButton;
class QWidget;

// Lays the fields and the buttons out in the dialog.
void layOutFieldsAndButtons(QDialog& dialog, QFormLayout* fields, QPushButton* ok, QPushButton* cancel);

// The program's main window: the visible QMainWindow, or null.
QWidget* programMainWindow();

// Moves the form, about to show, so that its centre is the centre of the program's
// main window; it stays where it is without one.
void centreOnMainWindow(QWidget& form);
