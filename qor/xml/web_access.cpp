/*
 * Decides whether a URL may be fetched by reducing it to its bare host and comparing that, without
 * case, with the allowed hosts; a location that yields no host is refused.
 */
#include "qor/xml/web_access.h"

#include <string_view>

#include "qor/xml/schema_document.h"

namespace qor::xml {

STRING webHost(const STRING& url)
{
    if (!isWebLocation(url))
        return {};
    const std::string_view text(url.getText(), static_cast<size_t>(url.getLength()));
    const size_t scheme = text.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view rest = text.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    if (rest.starts_with('[')) {
        const size_t close = rest.find(']');
        rest = close == std::string_view::npos ? std::string_view{} : rest.substr(1, close - 1);
    } else {
        rest = rest.substr(0, rest.find(':'));
    }
    STRING host;
    host.assignText(rest.data(), static_cast<int>(rest.size()));
    return host.lowerCaseCopy();
}

bool WebAccess::allows(const STRING& url) const
{
    if (!fetch)
        return false;
    const STRING host = webHost(url);
    if (host.isEmpty())
        return false;
    for (const STRING& allowed : allowedHosts)
        if (allowed.lowerCaseCopy() == host)
            return true;
    return false;
}

} // namespace qor::xml
