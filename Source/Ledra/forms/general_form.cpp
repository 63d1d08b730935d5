/*
 * Adds rows to the item create dialog and fills them from theItem at each showing. The base dialog
 * supplies the title, name, description and the enabling of the controls; without an edited item
 * only that base step runs. The reminder makes a round trip: seconds become text when the form
 * shows, and getReminderDate turns the text back into seconds when asked.
 */
#include "Source/Ledra/forms/general_form.h"

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <utility>

#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_dates.h"
#include "Source/Ledra/repository/items/reminder_date.h"
#include "qor/vcl/qt_text.h"

using qor::vcl::fromQString;
using qor::vcl::toQString;

TGeneralForm::TGeneralForm(QWidget* parent)
    : TItemCreateForm(parent), Label2(new QLabel(QStringLiteral("Type:"))), LabelType(new QLabel),
      Label3(new QLabel(QStringLiteral("Created By:"))), LabelCreator(new QLabel),
      LabelReserved(new QLabel(QStringLiteral("Reserved By:"))), LabelReservedFor(new QLabel),
      Label5(new QLabel(QStringLiteral("Created:"))), LabelCreatedDate(new QLabel),
      Label6(new QLabel(QStringLiteral("Modified:"))), LabelModifiedDate(new QLabel),
      Label4(new QLabel(QStringLiteral("Local:"))), LabelLocalPath(new QLabel),
      Label7(new QLabel(QStringLiteral("Reminder"))), ReminderEdit(new QLineEdit)
{
    // Between the name and the description.
    const std::pair<QLabel*, QWidget*> rows[] = {
        {Label2, LabelType},         {Label3, LabelCreator},      {LabelReserved, LabelReservedFor},
        {Label5, LabelCreatedDate},  {Label6, LabelModifiedDate}, {Label4, LabelLocalPath},
        {Label7, ReminderEdit},
    };
    // Row 0 is the base form's name row, so the seven rows take 1 to 7 and push the description
    // from row 1 to row 8.
    int row = 1;
    for (const auto& [label, field] : rows)
        fields()->insertRow(row++, label, field);
    // A long path or name may be selected and copied from the window.
    for (QLabel* value : {LabelType, LabelCreator, LabelReservedFor, LabelCreatedDate, LabelModifiedDate, LabelLocalPath})
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Lets the form see the focus events of a plain QLineEdit without a subclass of it.
    ReminderEdit->installEventFilter(this);
}

TGeneralForm::~TGeneralForm() = default;

void TGeneralForm::FormShow()
{
    TItemCreateForm::FormShow();
    if (!theItem)
        return;
    THE_ITEM& item = *theItem;
    LabelType->setText(item.factory ? QString::fromUtf8(item.factory->getKindName()) : QString());
    LabelLocalPath->setText(toQString(item.getPath(nullptr)));
    LabelCreator->setText(toQString(getUserName(item.CREATEDBY)));
    LabelCreatedDate->setText(toQString(itemDateText(item.createdDate)));
    LabelModifiedDate->setText(toQString(itemDateText(item.modifiedDate)));
    ReminderEdit->setText(item.reminderDate == 0 ? QString() : toQString(reminderDateText(item.reminderDate)));

    // The cast gives null for an item that is no THE_FILE, so file has to be tested before
    // reservedBy is read; 0 there means no reserving user.
    const auto* file = dynamic_cast<const THE_FILE*>(&item);
    const bool reserved = file && file->reservedBy != 0;
    LabelReservedFor->setText(reserved ? toQString(getUserName(file->reservedBy)) : QString());
    // Set in both directions, because the row may still be hidden or shown from the item of the
    // previous showing.
    fields()->setRowVisible(LabelReservedFor, reserved);

    raise();
    activateWindow();
}

void TGeneralForm::ReminderEditEnter()
{
    if (ReminderEdit->text().isEmpty())
        ReminderEdit->setText(toQString(reminderDateText(reminderClockNow())));
}

int64_t TGeneralForm::getReminderDate() const
{
    const QString typed = ReminderEdit->text();
    // Mirrors FormShow, which shows 0 as an empty box. Only a truly empty text counts as none;
    // blanks go to the conversion.
    return typed.isEmpty() ? 0 : reminderDateOfText(fromQString(typed));
}

bool TGeneralForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ReminderEdit && event->type() == QEvent::FocusIn)
        showingFailure([this] { ReminderEditEnter(); });
    // The event is passed on rather than consumed, so that the box still takes the focus in the
    // normal way.
    return TItemCreateForm::eventFilter(watched, event);
}
