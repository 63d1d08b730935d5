#pragma once
// TMultiActionForm: the window "Actions" of a folder: its children listed, several
// selected at once, and copied, moved or deleted together as one job of the progress
// window. "Actions..." (multi_actions.h) fills it with setItem and shows it.

#include <QDialog>

#include "Source/Ledra/repository/items/item.h"

class QListWidget;
class QPushButton;
class QWidget;

class TMultiActionForm : public QDialog {
public:
    explicit TMultiActionForm(QWidget* parent = nullptr);
    ~TMultiActionForm() override;

    QListWidget* ListBoxItems; // the children, several selectable
    QWidget* Panel1;           // the bottom panel with the buttons
    QPushButton* ButtonCopy;   // "Copy"
    QPushButton* ButtonMove;   // "Move"
    QPushButton* ButtonDelete; // "Delete"
    QPushButton* Button2;      // "Cancel": ends with Cancel

    // The folder shown (its children loaded when they are not), one line per loaded
    // child in list order showing its display name, the three action buttons disabled.
    void setItem(const ItemPointer& folder);
    // The action buttons enabled while at least one line is selected.
    void ListBoxItemsClick();
    // The clicked button's work, then the window ends with its result. Copy and Move
    // ask for the target in the target browse window, opened at the folder: Cancel
    // there ends this window too with that result, OK without a selected node with
    // Cancel and nothing done; otherwise the job (ThreadCopying, ThreadMoving below the
    // chosen item; ThreadDeletion into the trash, asked nothing) gets, in line order,
    // the child of each selected line, the very child the line showed (two children
    // whose names differ only in case each keep their own line). OK when the job ran,
    // else Cancel.
    void DoAction(QPushButton* sender);

    // The folder shown; null before the first setItem.
    const ItemPointer& folder() const { return shown; }

private:
    ItemPointer shown;
    ItemList lines; // the child of each line, in line order
};

// The client's one window, made on first use (core/client_forms.h).
TMultiActionForm& multiActionForm();
