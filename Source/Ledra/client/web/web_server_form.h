#pragma once
// The web server's window: the port, Start and Stop, and the address the server
// answers on. Not modal: the server runs on while the user works in the main window.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class TWebServerForm : public QWidget {
public:
    explicit TWebServerForm(QWidget* owner = nullptr);
    // Stops the server: the forms go at the program's end, while the database
    // connections that its thread holds can still be closed.
    ~TWebServerForm() override;

    QLineEdit* EditPort;  // 1 to 65535; 12345 at first
    QPushButton* ButtonStart;
    QPushButton* ButtonStop;
    QLabel* LabelAddress; // the server's address while it runs

    // Starts the server on EditPort's port; an error box for a port outside 1 to
    // 65535 or one that cannot be opened ("Listen failed" and the system's text).
    // Whether the server runs afterwards.
    bool ButtonStartClick();
    // Stops the server; its port is closed when this returns.
    void ButtonStopClick();

private:
    // The buttons and the label as the server stands.
    void showState();
};

// The client's one web server window, made on first use (core/client_forms.h).
TWebServerForm& webServerForm();
