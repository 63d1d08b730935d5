#pragma once
// Which web locations a document may make the program read. A schema location, a
// stylesheet's import or a document() call is chosen by whoever wrote the file, so
// opening it must not make the program fetch what he chose: an http or https
// location is read only when the user allowed its host, and only through the fetch
// function the program hands in (this library has no network).

#include <functional>
#include <string>
#include <vector>

#include "qor/string.h"

namespace qor::xml {

// The bytes at an http or https URL; throws a qor exception naming the cause when it
// cannot fetch them.
using WebFetch = std::function<std::string(const STRING& url)>;

struct WebAccess {
    // Host names or addresses as the user wrote them; compared without case.
    std::vector<STRING> allowedHosts;
    WebFetch fetch;

    // Whether url is an http or https location whose host is allowed, and there is a
    // function to fetch it with.
    bool allows(const STRING& url) const;
};

// The host of an http or https URL in lower case, without user, port or brackets
// ("http://me@Example.org:8080/x" gives "example.org", "http://[::1]/" gives "::1");
// empty for any other location.
STRING webHost(const STRING& url);

} // namespace qor::xml
