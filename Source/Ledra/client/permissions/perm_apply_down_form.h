#pragma once
// TPermApplyDownForm, "Permissions Apply Down": the entries of a container's own list,
// one row each with the user's or group's name and the bits in words; the user marks
// the entries to apply (a left click in the Select column, again to clear it) and how:
// merged into the lists below, written over them, or deleted from them. The action
// reads the marks and the mode after OK (perm_apply_down_action.h).

#include <QDialog>
#include <QPixmap>

#include <cstdint>

#include "Source/Ledra/repository/items/item.h"
#include "qor/array.h"
#include "qor/string.h"

class QFrame;
class QPainter;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The bits in words: for each bit set, in the order See Contents, Modify, Move, Add
// Version, Add Items, Edit Permissions, Delete Version, Delete, Complete Task, its name
// and " - ", simply joined. Bits above Complete Task are not shown.
qor::STRING permissionText(int32_t bits);

class TPermApplyDownForm : public QDialog {
public:
    // The grid's columns and what column 2 holds for a marked entry.
    static constexpr int userColumn = 0;
    static constexpr int permissionsColumn = 1;
    static constexpr int selectColumn = 2;
    static constexpr const char* selectedText = ".";

    explicit TPermApplyDownForm(QWidget* parent = nullptr);

    // The container; set before the dialog shows, valid while it shows.
    THE_ITEM* theItem = nullptr;
    // The container's entries as shown, row r holding entry r.
    qor::PODarray<AclEntry> entries;

    QTableWidget* StringGrid;
    QFrame* Panel1;
    QRadioButton* RadioButtonMerge;
    QRadioButton* RadioButtonOverwrite;
    QRadioButton* RadioButtonDelete;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    // The selection mark (image 0 of the form's image list).
    QPixmap selectionMark;

    // Events.
    // The entries of theItem (its list loaded when it is not) with their names and
    // texts, none marked, Merge ticked. Without entries: "Nothing to apply" and the
    // dialog ends with Cancel.
    void FormShow();
    // A left button released over a cell of the Select column toggles its mark; any
    // other button or column changes nothing. The position is the grid viewport's.
    void StringGridMouseUp(Qt::MouseButton button, const QPoint& position);
    // After the default drawing of a cell: a marked cell of the Select column gets the
    // mark at its top left.
    void StringGridDrawCell(QPainter& painter, int row, int column, const QRect& cell);

    // Whether the entry of the row is marked.
    bool isSelected(int row) const;

private:
    // The grid wide enough for its columns and high enough for a dozen rows.
    void fitGrid();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The box of a command that finds nothing to do: "Nothing to apply", captioned
// "Ledra", with the error icon.
void showNothingToApply();

// The client's one dialog, made on first use (core/client_forms.h).
TPermApplyDownForm& permApplyDownForm();
