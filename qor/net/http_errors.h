#pragma once
// The errors of the HTTP and SOAP layers above the socket: each has a fixed text and
// carries the location of the service description it concerns, so that the message
// reads "<text>: <location>" (the text alone for an empty location).

#include "qor/exceptions.h"
#include "qor/string.h"

namespace qor::net {

class HTTPerror : public LibraryException {
public:
    HTTPerror(const char* text, const STRING& location) : LibraryException(text, location) {}
};

class SOAPerror : public HTTPerror {
public:
    using HTTPerror::HTTPerror;
};

#define QOR_DECLARE_HTTP_EXCEPTION(Class, Base, Text)                                         \
    class Class : public Base {                                                                \
    public:                                                                                    \
        static constexpr const char* fixedText = Text;                                         \
        explicit Class(const STRING& location) : Base(Text, location) {}                       \
    };

QOR_DECLARE_HTTP_EXCEPTION(NoConnectionError, HTTPerror, "No Connection To Server")
QOR_DECLARE_HTTP_EXCEPTION(NoAuthorisationError, HTTPerror, "No Authorisation")
QOR_DECLARE_HTTP_EXCEPTION(HTTPstatusError, HTTPerror, "HTTP Failure")
QOR_DECLARE_HTTP_EXCEPTION(NoWSDLerror, SOAPerror, "No WSDL Document")
QOR_DECLARE_HTTP_EXCEPTION(NoWSDLdefinitionError, SOAPerror, "No WSDL DEfinition in Document")
QOR_DECLARE_HTTP_EXCEPTION(BadOperationError, SOAPerror, "Bad SOAP Operation")
QOR_DECLARE_HTTP_EXCEPTION(NoAnswerError, SOAPerror, "No Answer from SOAP-Server")

#undef QOR_DECLARE_HTTP_EXCEPTION

} // namespace qor::net
