#pragma once
// The client's forms and data modules other than the main window: each is made on
// first use, after the main window, and kept until releaseClientForms at the end of
// the program. The login and password forms are made when they are installed as the
// dialogs of frond/dialogs.h; the progress window becomes StatusForm and the
// repository's status sink when it is made.

class TAboutOpenSSLForm;
class TChangePasswordForm;
class TConfigDataModule;
class TConfigForm;
class TLedraDataModule;
class TMimeTypesForm;
class TStatusForm;
class TUserDialog;

TConfigDataModule& configDataModule();
TLedraDataModule& theLedraDataModule();
TConfigForm& configForm();
TUserDialog& userDialog();
TMimeTypesForm& mimeTypesForm();
TChangePasswordForm& changePasswordForm();
TAboutOpenSSLForm& aboutOpenSSLForm();
TStatusForm& statusForm();

// Makes the login and password forms and installs them as the program's dialogs.
void installLoginDialogs();

// Destroys every form and module made, the last made first; the next use makes them
// anew.
void releaseClientForms();
