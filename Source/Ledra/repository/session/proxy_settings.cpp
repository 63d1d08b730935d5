/*
 * Turns the three proxy entries of the configuration into one settings value and installs it for
 * the HTTP client. Loading reads all three before handing them over, so a failed read leaves the
 * settings in use unchanged.
 */
#include "Source/Ledra/repository/session/proxy_settings.h"

#include <cstdint>
#include <limits>

#include "Source/Ledra/repository/session/config_data_module.h"
#include "Source/Ledra/repository/session/config_entries.h"
#include "qor/net/proxy.h"
#include "qor/number_text.h"

void handOverProxySettings(const qor::STRING& server, int port, const qor::STRING& noProxy)
{
    // Checked before the cast to 16 bits below, which would turn 65536 into 0.
    if (port < 0 || port > std::numeric_limits<uint16_t>::max())
        throw ProxyPortError(qor::formatNumber(port));
    qor::STRING hosts = noProxy;
    hosts.lowerCase();
    qor::ArrayOfStrings list;
    // "A.org; ,B.org" gives a.org and b.org.
    list.createElements(hosts, ";,", true);

    // The client certificate stays as it is; the proxy changes as one value.
    qor::net::ProxySettings settings = qor::net::proxySettings().get();
    settings.proxyServer = server;
    settings.proxyPort = static_cast<uint16_t>(port);
    settings.noProxy = list;
    qor::net::proxySettings().install(settings);
}

void loadProxySettings(TConfigDataModule& config)
{
    const qor::STRING server = config.getString(config_entry::proxyServer, "");
    const int port = config.getInteger(config_entry::proxyPort, 0);
    const qor::STRING noProxy = config.getString(config_entry::noProxy, "");
    handOverProxySettings(server, port, noProxy);
}
