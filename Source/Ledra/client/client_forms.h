#pragma once
// The client's forms and data modules other than the main window: each is made on
// first use, after the main window, and kept until releaseClientForms at the end of
// the program. The forms served through hooks are made when they are installed
// (installDialogs); the progress window becomes StatusForm and the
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

// Makes the forms that others ask for through hooks and installs them: the login and
// password dialogs (frond/dialogs.h) and the item create dialogs of the factories.
void installDialogs();

// Destroys every form and module made, the last made first; the next use makes them
// anew.
void releaseClientForms();
