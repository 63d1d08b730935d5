/*
 * Builds the settings dialog and runs the command around it. configure() copies the stored entries
 * into the fields, shows the dialog and, after OK with permission to write, copies the fields
 * back. It also puts the new values into effect, the storage folder through setStorageRoot and the
 * proxy through handOverProxySettings. The form's own methods work on its controls alone and don't
 * touch the configuration.
 */
#include "Source/Ledra/forms/config_form.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "Source/Ledra/forms/folder_field.h"
#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/proxy_settings.h"
#include "frond/modal_dialogs.h"
#include "qor/vcl/qt_text.h"

using qor::STRING;
using qor::vcl::fromQString;
using qor::vcl::toQString;

namespace {

constexpr int largestPort = 32767;

} // namespace

TConfigForm::TConfigForm(QWidget* parent)
    : QDialog(parent), EditExternalStorage(new QLineEdit), SpeedButtonExternalStorage(new QToolButton),
      EditReports(new QLineEdit), SpeedButtonReports(new QToolButton), GroupBoxNetwork(new QGroupBox(QStringLiteral("Network"))),
      EditProxyServer(new QLineEdit), UpDownProxyPort(new QSpinBox), EditProxyPort(nullptr), MemoNoProxy(new QPlainTextEdit),
      ButtonOk(new QPushButton(QStringLiteral("OK"))), ButtonCancel(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Configure"));
    SpeedButtonExternalStorage->setText(QStringLiteral("..."));
    SpeedButtonReports->setText(QStringLiteral("..."));
    UpDownProxyPort->setRange(0, largestPort);
    UpDownProxyPort->setGroupSeparatorShown(false);
    UpDownProxyPort->setValue(0);
    // A spin box makes its own line edit as a child. EditProxyPort points to that one, so the spin
    // box owns it, and the pointer can be set only once the spin box exists.
    EditProxyPort = UpDownProxyPort->findChild<QLineEdit*>();
    ButtonOk->setDefault(true);

    auto* folders = new QFormLayout;
    folders->addRow(QStringLiteral("External Storage:"), folderRow(EditExternalStorage, SpeedButtonExternalStorage));
    folders->addRow(QStringLiteral("Reports"), folderRow(EditReports, SpeedButtonReports));

    auto* network = new QFormLayout(GroupBoxNetwork);
    network->addRow(QStringLiteral("Proxy Server"), EditProxyServer);
    network->addRow(QStringLiteral("Port"), UpDownProxyPort);
    network->addRow(QStringLiteral("No Proxy For"), MemoNoProxy);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);

    auto* whole = new QVBoxLayout(this);
    whole->addLayout(folders);
    whole->addWidget(GroupBoxNetwork);
    whole->addLayout(buttons);
    // A fixed dialog: it keeps the size its contents ask for.
    whole->setSizeConstraint(QLayout::SetFixedSize);

    connect(SpeedButtonExternalStorage, &QToolButton::clicked, this, [this] { SpeedButtonExternalStorageClick(); });
    connect(SpeedButtonReports, &QToolButton::clicked, this, [this] { SpeedButtonReportsClick(); });
    // OK closes the dialog without checking a field; configure() takes the values afterwards.
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TConfigForm::SpeedButtonExternalStorageClick() { chooseFolder(this, EditExternalStorage); }

void TConfigForm::SpeedButtonReportsClick() { chooseFolder(this, EditReports); }

void TConfigForm::setEditable(bool editable)
{
    // Read-only rather than disabled, so the text can still be selected and copied. Buttons have
    // no such state and are disabled instead.
    for (QLineEdit* edit : {EditExternalStorage, EditReports, EditProxyServer})
        edit->setReadOnly(!editable);
    UpDownProxyPort->setReadOnly(!editable);
    MemoNoProxy->setReadOnly(!editable);
    SpeedButtonExternalStorage->setEnabled(editable);
    SpeedButtonReports->setEnabled(editable);
}

// The fields are filled anew on each call, so edits left from a cancelled showing of the same form
// are gone.
bool configure(TConfigForm& form, TConfigDataModule& config, bool mayWrite)
{
    form.EditExternalStorage->setText(toQString(config.getString(config_entry::externalStorage, "")));
    // A missing entry shows its default, and OK then stores that default like a typed value.
    form.EditReports->setText(toQString(config.getString(config_entry::reportPath, config_entry::defaultReportPath)));
    form.EditProxyServer->setText(toQString(config.getString(config_entry::proxyServer, "")));
    // The spin box limits what it is given: a stored 40000 shows as 32767, and OK would store
    // 32767.
    form.UpDownProxyPort->setValue(config.getInteger(config_entry::proxyPort, 0));
    form.MemoNoProxy->setPlainText(toQString(config.getString(config_entry::noProxy, "")));
    // Set each time, since an earlier call may have left the same form in the other state.
    form.setEditable(mayWrite);

    // OK can be pressed without permission to write too; it then ends here like Cancel, with
    // nothing stored or applied.
    if (frond::showModal(form) != frond::mrOk || !mayWrite)
        return false;

    const STRING externalStorage = fromQString(form.EditExternalStorage->text());
    // Stored before it is applied: when this write throws, the storage root in use stays as it
    // was. A failure further down comes after the new root has taken effect.
    config.setString(config_entry::externalStorage, externalStorage);
    setStorageRoot(externalStorage);
    // A typed "/srv/reports" is stored as "/srv/reports/".
    config.setString(config_entry::reportPath, withTrailingSlash(fromQString(form.EditReports->text())));
    // Each field is read once, so the configuration and the HTTP client get the same values.
    const STRING server = fromQString(form.EditProxyServer->text());
    const int port = form.UpDownProxyPort->value();
    const STRING noProxy = fromQString(form.MemoNoProxy->toPlainText());
    config.setString(config_entry::proxyServer, server);
    config.setInteger(config_entry::proxyPort, port);
    config.setString(config_entry::noProxy, noProxy);
    // Comes after the writes, so the client doesn't take over proxy settings that could not be
    // stored.
    handOverProxySettings(server, port, noProxy);
    return true;
}
