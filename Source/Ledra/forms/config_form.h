#pragma once
// TConfigForm: the settings dialog "Configure" (storage and reports folders, the HTTP
// client's proxy), and the Configure command that drives it.

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TConfigDataModule;

class TConfigForm : public QDialog {
public:
    explicit TConfigForm(QWidget* parent = nullptr);

    // "External Storage:" and its folder button.
    QLineEdit* EditExternalStorage;
    QToolButton* SpeedButtonExternalStorage;
    // "Reports" and its folder button.
    QLineEdit* EditReports;
    QToolButton* SpeedButtonReports;
    // The group "Network".
    QGroupBox* GroupBoxNetwork;
    QLineEdit* EditProxyServer;
    // "Port", 0 to 32767 without thousands separator: the up-down control and the
    // edit field it shows its value in.
    QSpinBox* UpDownProxyPort;
    QLineEdit* EditProxyPort;
    QPlainTextEdit* MemoNoProxy;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

    // The folder buttons: the directory selector (frond/dialogs.h), starting at the
    // edit field's folder when it holds one; on OK the chosen folder replaces the
    // field's text, Cancel changes nothing.
    void SpeedButtonExternalStorageClick();
    void SpeedButtonReportsClick();

    // Whether the fields can be changed; the folder buttons follow them.
    void setEditable(bool editable);
};

// The Configure command: fills the dialog from config (with the defaults of missing
// entries), shows it modally and, when it ends with OK and the settings may be
// written, stores the external storage as typed and sets the storage root from it,
// stores the reports folder with a trailing '/' (an empty one stays empty), the proxy
// host, port and no-proxy text, and hands the proxy settings to the HTTP client.
// mayWrite: the user has System Administration (or the start-up asks before anyone
// has logged in); without it the fields are read-only and nothing is written.
// Returns whether the settings were stored. DatabaseError when config cannot be read
// or written.
bool configure(TConfigForm& form, TConfigDataModule& config, bool mayWrite);
