#pragma once
// The About box: TAboutProgramForm describes the program from the version information
// compiled into its file (frond/version_info.h); TAboutOpenSSLForm, the one the client
// shows, adds the acknowledgement that the product contains OpenSSL.

#include <QDialog>

#include "frond/version_info.h"

class QFrame;
class QLabel;
class QPushButton;

class TAboutProgramForm : public QDialog {
public:
    // Reads the version information of the program's file (the running program's
    // unless another is named), then FormCreate.
    explicit TAboutProgramForm(QWidget* owner = nullptr, const QString& programFile = QString());

    // The information read once, at construction.
    const frond::ProgramVersionInfo versionInfo;

    QFrame* Panel1; // raised inner and lowered outer bevel
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright; // word-wrapped
    QLabel* Comments;  // word-wrapped
    QLabel* Image1;    // the fixed picture at the top right
    QPushButton* OKButton;

    // Caption: product name " by " company name. ProductName: the application's title
    // (its display name);
    // the icon: the application's; Version, Copyright, Comments: the version text, the
    // legal copyright and the file description, empty where the information has none.
    void FormCreate();

protected:
    // The panel's layout, for a subclass to add to below the comments.
    class QVBoxLayout* panelLayout;
};

class TAboutOpenSSLForm : public TAboutProgramForm {
public:
    static constexpr const char* openSslNotice = "This product includes software developed by the OpenSSL Project for "
                                                 "use in the OpenSSL Toolkit. (http://www.openssl.org/)";

    explicit TAboutOpenSSLForm(QWidget* owner = nullptr, const QString& programFile = QString());

    QLabel* Label1; // the notice, word-wrapped
};

// The client's one About box, made on first use (core/client_forms.h).
TAboutOpenSSLForm& aboutOpenSSLForm();
