#include "Source/Ledra/forms/check_out_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include <optional>

#include "Source/Ledra/forms/check_out_statements.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "Source/Ledra/forms/user_combo.h"
#include "Source/Ledra/repository/repository_database.h"
#include "qor/vcl/qt_text.h"
#include "qor/vcl/query.h"
#include "qor/vcl/registry.h"
#include "qor/vcl/users.h"

namespace {

constexpr int clientWidth = 480;
constexpr int clientHeight = 115;

} // namespace

TCheckOutForm::TCheckOutForm(QWidget* parent)
    : QDialog(parent), Label1(new QLabel(QStringLiteral("Task"))), ComboBoxTasks(new QComboBox),
      CheckBoxIncludeExtensions(new QCheckBox(QStringLiteral("Include Other File Extensions"))),
      ButtonOK(new QPushButton(QStringLiteral("OK"))), ButtonCancel(new QPushButton(QStringLiteral("Cancel")))
{
    ComboBoxTasks->setEditable(false);
    taskIds.setGrowthStep(32);
    auto* fields = new QFormLayout;
    fields->addRow(Label1, ComboBoxTasks);
    fields->addRow(QString(), CheckBoxIncludeExtensions);
    layOutFieldsAndButtons(*this, fields, ButtonOK, ButtonCancel);
    resize(clientWidth, clientHeight);
    // Qt doesn't support exceptions that leave a slot, so a registry failure has to be caught and
    // shown within the call.
    connect(ButtonOK, &QPushButton::clicked, this, [this] { showingFailure([this] { ButtonOKClick(); }); });
}

void TCheckOutForm::FormShow()
{
    // 0 means both "not chosen yet" and "None", so after "None" the registry is read again at the
    // next showing. A task already chosen in this form takes precedence over the registry.
    if (selectedTaskId == 0) {
        qor::vcl::Registry registry;
        if (registry.openKey(registryKey, false)) {
            if (const std::optional<int32_t> task = registry.readInteger(lastTaskValue))
                selectedTaskId = *task;
            if (const std::optional<bool> include = registry.readBool(includeExtensionsValue))
                CheckBoxIncludeExtensions->setChecked(*include);
            registry.closeKey();
        }
    }
    ComboBoxTasks->clear();
    taskIds.clear();
    // Added before the query runs, so a failed read still leaves "None" to choose.
    ComboBoxTasks->addItem(QString::fromLatin1(noTask));
    const int32_t none = 0;
    taskIds.addElements(&none, 1);
    // Stays 0 when the remembered task is no longer open; OK then replaces the remembered ID with
    // 0.
    int selected = 0;
    qor::vcl::Query query(repositoryDatabaseName, CheckOutSql::openTasks);
    query.setInteger("actUser", qor::vcl::currentUser.id);
    query.open();
    while (query.next()) {
        const int32_t id = query.getInteger("ID");
        ComboBoxTasks->addItem(qor::vcl::toQString(query.getText("Name") + " (" + query.getText("Task_Status") + ")"));
        taskIds.addElements(&id, 1);
        if (id == selectedTaskId)
            selected = ComboBoxTasks->count() - 1;
    }
    query.close();
    ComboBoxTasks->setCurrentIndex(selected);
    ComboBoxTasks->setFocus();
    raise();
    activateWindow();
}

int32_t TCheckOutForm::chosenTaskId() const
{
    const int line = ComboBoxTasks->currentIndex();
    // An empty combo box has the index -1, which must be ruled out before the conversion to
    // unsigned.
    if (line < 0 || static_cast<uint32_t>(line) >= taskIds.size())
        return 0;
    return taskIds[static_cast<uint32_t>(line)];
}

void TCheckOutForm::ButtonOKClick()
{
    // Set before the registry is written, so the form keeps the choice even when writing fails and
    // the dialog stays open.
    selectedTaskId = chosenTaskId();
    qor::vcl::Registry registry;
    if (registry.openKey(registryKey, true)) {
        registry.writeInteger(lastTaskValue, selectedTaskId);
        registry.writeBool(includeExtensionsValue, CheckBoxIncludeExtensions->isChecked());
        registry.closeKey();
    }
    accept();
}

void TCheckOutForm::showEvent(QShowEvent* event)
{
    centreOnMainWindow(*this);
    QDialog::showEvent(event);
    // A failure to read the tasks is shown; the dialog stays with what it has.
    showingFailure([this] { FormShow(); });
}
