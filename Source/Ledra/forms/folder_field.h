#pragma once
// A field for a local folder with its button beside it: the button shows the directory
// selector of frond/dialogs.h, which starts in the field's folder when it holds one;
// on OK the chosen folder replaces the field's text, Cancel leaves it as it was.

class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QWidget;

// The field and its button in one row.
QHBoxLayout* folderRow(QLineEdit* edit, QToolButton* button);

// The directory selector over parent for the field.
void chooseFolder(QWidget* parent, QLineEdit* edit);
