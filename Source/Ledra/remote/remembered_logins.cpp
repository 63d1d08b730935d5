/*
 * Keeps each server's login as separate registry values whose names begin with the server's name.
 * rememberLogin protects the password with the current user's key before writing it, and
 * offeredLogin needs the same key to read it back. The stored URL is compared before anything else
 * is read, so a login for another address is withheld whole.
 */
#include "Source/Ledra/remote/remembered_logins.h"

#include <optional>
#include <string>

#include "Source/Ledra/remote/protection_key.h"
#include "qor/crypto/user_protection.h"
#include "qor/vcl/registry.h"

namespace {

constexpr const char* userNameValue = "UserName";
constexpr const char* passwordValue = "Password";
constexpr const char* urlValue = "Url";

qor::STRING textOf(const std::optional<qor::STRING>& value) { return value ? *value : qor::STRING(); }

} // namespace

RemoteLogin offeredLogin(const qor::STRING& serverName, const qor::STRING& url)
{
    qor::vcl::Registry registry;
    if (!registry.openKey(remoteServersKey, true))
        return {};
    const std::optional<qor::STRING> rememberedUrl = registry.readString(serverName + urlValue);
    // A missing URL value passes this test, while a stored one must equal the argument, trailing
    // slash included.
    if (rememberedUrl && *rememberedUrl != url)
        return {};
    RemoteLogin login;
    login.userName = textOf(registry.readString(serverName + userNameValue));
    const qor::STRING passwordName = serverName + passwordValue;
    if (const std::optional<std::string> blob = registry.readBinary(passwordName)) {
        // When the blob does not unprotect, the password stays empty but the user name is still
        // offered.
        if (const std::optional<std::string> plain = qor::crypto::unprotectData(*blob, userProtectionKey()))
            login.password = plain->c_str();
    } else {
        login.password = textOf(registry.readString(passwordName));
    }
    return login;
}

void rememberLogin(const qor::STRING& serverName, const qor::STRING& url, const RemoteLogin& login)
{
    qor::vcl::Registry registry;
    if (!registry.openKey(remoteServersKey, true))
        return; // no configuration folder: nothing can be remembered
    registry.writeString(serverName + userNameValue, login.userName);
    registry.writeBinary(serverName + passwordValue,
                         qor::crypto::protectData(login.password.getText(), userProtectionKey()));
    registry.writeString(serverName + urlValue, url);
}
