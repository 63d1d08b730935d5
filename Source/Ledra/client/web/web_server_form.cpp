/*
 * Starts and stops the embedded web server and shows how it stands. The window keeps no running
 * flag of its own: showState asks the server after each start or stop, so the buttons, the port
 * field and the address agree with it even when a start fails.
 */
#include "Source/Ledra/client/web/web_server_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/web/ledra_server.h"
#include "frond/dialogs.h"

TWebServerForm::TWebServerForm(QWidget* owner)
    : QWidget(owner, Qt::Window), EditPort(new QLineEdit(QString::number(LedraServer::defaultPort))),
      ButtonStart(new QPushButton(QStringLiteral("Start"))), ButtonStop(new QPushButton(QStringLiteral("Stop"))),
      LabelAddress(new QLabel)
{
    setWindowTitle(QStringLiteral("Web Server"));
    // Five characters are enough for 65535. A number such as 99999 still fits and is refused by
    // ButtonStartClick.
    EditPort->setMaxLength(5);
    LabelAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Port:")), 0, 0);
    grid->addWidget(EditPort, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonStart);
    buttons->addWidget(ButtonStop);
    grid->addLayout(buttons, 1, 0, 1, 2);
    grid->addWidget(LabelAddress, 2, 0, 1, 2);
    connect(ButtonStart, &QPushButton::clicked, this, [this] { ButtonStartClick(); });
    connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });
    showState();
}

TWebServerForm::~TWebServerForm() { webServer().stop(); }

bool TWebServerForm::ButtonStartClick()
{
    bool number = false;
    // An empty or non-numeric text clears the number flag; 0 converts well and is turned away by
    // the range test.
    const int port = EditPort->text().trimmed().toInt(&number);
    if (!number || port < 1 || port > 65535) {
        frond::messageBox({QStringLiteral("The port must be a number from 1 to 65535."), windowTitle(), frond::buttonOk,
                           frond::BoxIcon::error});
        return false;
    }
    qor::STRING error;
    const bool started = webServer().start(static_cast<uint16_t>(port), error);
    // Refreshed before the error box opens, so that the window behind it already shows the
    // server's true state.
    showState();
    if (!started)
        frond::messageBox({QString::fromUtf8(error.getText()), windowTitle(), frond::buttonOk, frond::BoxIcon::error});
    return started;
}

void TWebServerForm::ButtonStopClick()
{
    webServer().stop();
    showState();
}

void TWebServerForm::showState()
{
    const bool running = webServer().isRunning();
    ButtonStart->setEnabled(!running);
    ButtonStop->setEnabled(running);
    // The port is locked while the server runs, since a new number takes effect at a start only.
    EditPort->setEnabled(!running);
    LabelAddress->setText(running ? QString::fromStdString(webServer().getAddress()) : QStringLiteral("Stopped"));
}

TWebServerForm& webServerForm() { return madeOnFirstUse<TWebServerForm>(); }
