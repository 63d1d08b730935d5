#pragma once
// The current user's key that protects remembered secrets (qor/crypto/user_protection.h).
// It is kept in the desktop's Secret Service where one answers, through QtKeychain, or
// else in the key file of mode 0600 in $XDG_DATA_HOME/qor. The keychain's jobs belong
// to the GUI thread: a call from another thread is handed there while the caller waits
// (frond::runOnGuiThread), and each job is waited for in a local event loop there.

#include <string>

// The key, made and stored at the first call of the user. The errors of the key file
// (qor/crypto/user_protection.h) when no Secret Service answers.
std::string userProtectionKey();
