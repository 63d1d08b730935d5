#pragma once
// The SOAP 1.1 client, driven by a WSDL 1.1 description in document style. It is an
// HTTP client (its cookies, Basic authorisation and cache serve every call) that loads
// the description once, then per call builds a request envelope for one operation by
// the description's XML Schema, fills it and posts it to the service's SOAP address,
// and hands back the answer element or raises the SOAP Fault.
//
// Calling order: loadWSDL (the constructor does it; again with new credentials after a
// NoAuthorisationError), then per call prepareOperation, any number of setParameter,
// executeOperation(operationElement), and reading the element it returns, which lives
// until the next executeOperation.
//
// The schema of the description is kept as a copy of its own with its includes
// resolved (qor/xml/schema_document.h). Includes of a description fetched over http or
// https are fetched only from the description's own scheme, host and port, without its
// credentials or cookies, and never read as local files; those of a local description
// are local files. A declaration that an include elsewhere would have brought is
// missing: operations that need it fail with BadOperationError. Each prepared
// operation has a validator that owns a copy of that schema.
//
// Failures are the HTTPerror family of qor/net/http_errors.h, each naming wsdlUrl, and
// SoapException for a Fault; the transport's errors (ResolverError,
// BadNumericFormatError) pass through.

#include <cstdint>
#include <exception>
#include <memory>

#include "qor/net/http_errors.h"
#include "qor/net/http_request.h"
#include "qor/string.h"
#include "qor/xml/node.h"
#include "qor/xml/schema_validator.h"

namespace qor::net {

class SoapRequest : public HTTPrequest {
public:
    static constexpr const char* wsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
    static constexpr const char* soapBindingNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";
    static constexpr const char* envelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
    // The read size of the HTTP exchanges.
    static constexpr int32_t bufferSize = 10240;

    // A SOAP Fault of the service: what() is the faultstring.
    class SoapException : public std::exception {
    public:
        SoapException(STRING faultcode, STRING faultactor, STRING faultstring, STRING detail);
        const char* what() const noexcept override;

        STRING faultcode;
        STRING faultactor;
        STRING faultstring;
        STRING detail;
    };

    // Loads the description at once (loadWSDL); its failures leave the constructor.
    SoapRequest(const STRING& location, const STRING& user, const STRING& password);
    ~SoapRequest() override;

    // Loads the description from an "http://" or "https://" URL (sent with the user and
    // password) or a local file. NoConnectionError without an answer; 401 sets
    // needsAuthorisation and raises NoAuthorisationError; another status than 200
    // HTTPstatusError; OpenReadError for a file that cannot be opened; NoWSDLerror when
    // nothing was parsed; NoWSDLdefinitionError without a WSDL "definitions" element.
    // The service's SOAP address is the first port of the first service that has one.
    // The response cache is emptied afterwards.
    void loadWSDL(const STRING& location, const STRING& user, const STRING& password);

    // A new envelope with the request element named like the operation, in the schema's
    // target namespace; the earlier envelope and its parameters are gone.
    // NoAuthorisationError while needsAuthorisation; BadOperationError without a loaded
    // description, for an operation the port type does not have, or without an input
    // message or its declaration.
    xml::Any* prepareOperation(const char* name);
    // Sets a value at a "/"-separated path below the request element (a last step
    // "@name" is an attribute). BadOperationError without a prepared operation, or when
    // the schema does not allow the path or the value there: a request that lacks a
    // parameter is never sent as if it had it.
    xml::Element* setParameter(const char* path, const char* value);
    // The same with a text that keeps its character set.
    xml::Element* setParameter(const char* path, const STRING& value);
    // Posts the envelope, request taking the request element's place for this call, and
    // returns the answer's result element: the body's first child named like the
    // output declaration, in the target namespace. BadOperationError without envelope or
    // SOAP address, for an operation without output, or an answer without Envelope,
    // Body, result or Fault; NoAnswerError without an answer, followed by
    // why none was taken ("Answer too large", "Time-out", the socket's failure); SoapException for a Fault,
    // whatever the HTTP status.
    xml::Element* executeOperation(xml::Element* request);

    // The schema of the loaded description's types, as the resolved copy; null without
    // one. Sets targetNamespace.
    xml::Element* findSchema(const xml::Element* definitions);
    // The schema's top-level declaration named by the first part of the message; the
    // schema element through schemaOut when it is not null. Null when none matches.
    xml::Element* findMessageElement(const xml::Element* definitions, const STRING& messageName,
                                     xml::Element** schemaOut);

    bool needsAuthorisation = false;
    STRING wsdlUrl;
    STRING serviceLocation;
    std::unique_ptr<xml::Document> wsdl;
    xml::Element* inputElement = nullptr;  // declaration of the prepared input, in the schema copy
    xml::Element* outputElement = nullptr; // declaration of its output; null without one
    STRING soapAction;                     // with its double quotes; empty without one
    STRING targetNamespace;
    // The validator first: the envelope's nodes point into its schema.
    std::unique_ptr<xml::SchemaValidator> validator;
    std::unique_ptr<xml::Any> envelope;
    xml::Element* soapBody = nullptr;         // owned by the envelope
    xml::Element* operationElement = nullptr; // owned by the body
    std::unique_ptr<xml::Document> answer;

protected:
    // Nothing loaded: for derived classes that load the description themselves.
    SoapRequest();

    // Every request leaves through here, on this client or on the one of a schema
    // fetch, and is read into client's cache entry of the URL; returns the answer's
    // size, 0 when none was read (HTTPrequest::sendRequest).
    virtual int32_t transmit(HTTPrequest& client, const char* method, const STRING& url, const char* contentType,
                             const STRING& body);

private:
    // The "definitions" element of the loaded description; null without one.
    xml::Element* definitions() const;
    // A schema include of the description, when it may be fetched.
    xml::FetchedSchema fetchInclude(const STRING& base, const STRING& schemaLocation);
    // The response of the last request's URL as a document without blank runs.
    std::unique_ptr<xml::Document> readDocument();
    xml::Element* readAnswer();

    std::unique_ptr<xml::Document> schema; // the resolved copy of the description's schema
};

} // namespace qor::net
