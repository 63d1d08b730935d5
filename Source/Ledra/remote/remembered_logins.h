#pragma once
// The logins that the user typed for remote servers, remembered in the per-user
// registry key "\Software\qor\Ledra\RemoteServers" under value names that follow the
// server's name exactly:
//   <name>UserName  a string, the user name;
//   <name>Password  binary data, the password protected for the current user
//                   (protection_key.h); a string there is taken as it stands;
//   <name>Url       a string, the URL of the server the login was typed for.
// A login goes only to the server it was typed for: one remembered for another URL
// (a name that now points elsewhere) is not offered. One without a URL is offered, and
// gets the URL when it is remembered again.

#include "qor/string.h"

constexpr const char* remoteServersKey = "\\Software\\qor\\Ledra\\RemoteServers";

struct RemoteLogin {
    qor::STRING userName;
    qor::STRING password;
};

// The login to offer for the server: empty texts for a value that is missing, a
// password that does not unprotect for this user (another key, damaged), or a login
// remembered for another URL. The key is created when it is missing.
RemoteLogin offeredLogin(const qor::STRING& serverName, const qor::STRING& url);
// Remembers the login for the server and its URL, the password protected. The errors of
// the registry's write and of the protection key.
void rememberLogin(const qor::STRING& serverName, const qor::STRING& url, const RemoteLogin& login);
