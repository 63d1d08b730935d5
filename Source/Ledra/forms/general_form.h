#pragma once
// TGeneralForm: an item's general properties in the item create dialog's update mode
// (item_create_form.h): its kind, creator, dates, local path and, for a reserved file,
// the reserving user, beside the name and description the user may edit, and the
// reminder date as text (reminder_date.h), which is the one place a reminder is set.
// Without the Modify right on the item every edit is disabled and OK ends the dialog
// as Cancel does. The program makes one on first use; the "General..." action hands
// it the item and saves what the user typed.

#include "Source/Ledra/forms/item_create_form.h"

class TGeneralForm : public TItemCreateForm {
public:
    explicit TGeneralForm(QWidget* parent = nullptr);
    ~TGeneralForm() override;

    QLabel* Label2;        // "Type:"
    QLabel* LabelType;     // the kind name
    QLabel* Label3;        // "Created By:"
    QLabel* LabelCreator;  // the creator's user name
    QLabel* LabelReserved; // "Reserved By:", shown only for a reserved file
    QLabel* LabelReservedFor; // the reserving user's name
    QLabel* Label5;        // "Created:"
    QLabel* LabelCreatedDate;
    QLabel* Label6;        // "Modified:"
    QLabel* LabelModifiedDate;
    QLabel* Label4;        // "Local:"
    QLabel* LabelLocalPath; // the item's local path (THE_ITEM::getPath)
    QLabel* Label7;        // "Reminder"
    QLineEdit* ReminderEdit; // the reminder as text; empty for none

    // The base dialog's show step (update mode for theItem), then the item's values:
    // kind name, local path, creator (empty without a user row), creation and
    // modification dates (itemDateText), the reminder (empty for 0), and the reserved
    // line only for a file (THE_FILE or derived) with a reserving user.
    void FormShow() override;
    // The focus enters the reminder box: an empty box gets the reminder clock's now
    // (reminder_date.h), so that OK sets a reminder due at once; a box that holds text
    // keeps it.
    void ReminderEditEnter();

    // The reminder typed: 0 for an empty box, else its seconds. DateTimeConvertError
    // for a text that does not read as a date and time.
    int64_t getReminderDate() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
