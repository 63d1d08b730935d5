#pragma once
// The layout the small dialogs share: their labelled fields above a row of OK and
// Cancel at the right. OK becomes the default button; Cancel ends with Cancel.

class QDialog;
class QFormLayout;
class QPushButton;

// Lays the fields and the buttons out in the dialog.
void layOutFieldsAndButtons(QDialog& dialog, QFormLayout* fields, QPushButton* ok, QPushButton* cancel);
