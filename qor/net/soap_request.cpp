/*
 * Calls SOAP operations as a WSDL describes them. loadWSDL reads the description, finds the
 * service's address and copies its schema; prepareOperation then builds an envelope and a
 * validator for one operation, setParameter fills in values, and executeOperation posts the text
 * and returns the answer's element or throws the Fault. The steps have to run in that order, since
 * each relies on members the one before it has set. The raw element pointers among these members
 * own nothing: they point into the trees held by schema and envelope, and so are cleared together
 * with them.
 */
#include "qor/net/soap_request.h"

#include <utility>

#include "qor/net/url.h"
#include "qor/xml/parser.h"
#include "qor/xml/schema_document.h"

namespace qor::net {

namespace {

// A null node gives false, because dynamic_cast of a null pointer yields null; isNamed and its
// callers can therefore pass on a missing element unchecked.
bool isContainer(const xml::Element* node)
{
    return dynamic_cast<const xml::XmlContainer*>(node) && !dynamic_cast<const xml::Document*>(node);
}

// Compares the local name and the namespace, so the prefix a document happens to choose for a
// namespace does not matter.
bool isNamed(const xml::Element* node, const char* localName, const STRING& namespaceUri)
{
    return isContainer(node) && node->getLocalName() == localName && node->getNamespace() == namespaceUri;
}

// The first child element of the local name in the namespace.
xml::Element* childIn(const xml::Element* parent, const char* localName, const STRING& namespaceUri)
{
    const uint32_t count = parent->getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        if (isNamed(parent->getElement(i), localName, namespaceUri))
            return parent->getElement(i);
    return nullptr;
}

// The same with a "name" attribute of the given value.
xml::Element* namedChildIn(const xml::Element* parent, const char* localName, const STRING& namespaceUri,
                           const STRING& name)
{
    const uint32_t count = parent->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        xml::Element* child = parent->getElement(i);
        if (isNamed(child, localName, namespaceUri) && child->getAttribute("name") == name)
            return child;
    }
    return nullptr;
}

// The text of the first child of that local name in any namespace; empty without one.
STRING faultText(const xml::Element* fault, const char* localName)
{
    const xml::Element* child = fault->findElement(localName, STRING());
    return child ? child->getValue(xml::plainOutput) : STRING();
}

// Adds a new element to the container and returns it.
xml::Element* addElement(xml::Element* container, const STRING& tag)
{
    // The unique_ptr lets go only after addObject has returned, so an exception thrown there still
    // frees the element.
    auto element = std::make_unique<xml::Any>(tag);
    container->addObject(element.get(), false);
    return element.release();
}

} // namespace

// ---- The Fault ----------------------------------------------------------------------------

SoapRequest::SoapException::SoapException(STRING faultcode, STRING faultactor, STRING faultstring, STRING detail)
    : faultcode(std::move(faultcode)), faultactor(std::move(faultactor)), faultstring(std::move(faultstring)),
      detail(std::move(detail))
{
}

// The text belongs to the exception object and is gone with it.
const char* SoapRequest::SoapException::what() const noexcept { return faultstring.getText(); }

// ---- The description ------------------------------------------------------------------------

SoapRequest::SoapRequest() = default;

SoapRequest::SoapRequest(const STRING& location, const STRING& user, const STRING& password)
{
    loadWSDL(location, user, password);
}

SoapRequest::~SoapRequest() = default;

// Takes the client as a parameter so that fetchInclude can send through a separate HTTPrequest
// while the other calls use this object. The callers read a result of 0 as no answer; an empty
// body is passed as a null pointer.
int32_t SoapRequest::transmit(HTTPrequest& client, const char* method, const STRING& target, const char* contentType,
                              const STRING& body)
{
    return client.sendRequest(method, target.getText(), bufferSize, contentType,
                              body.isEmpty() ? nullptr : body.getText(), body.getLength());
}

std::unique_ptr<xml::Document> SoapRequest::readDocument() { return getXmlDocument(true, false); }

void SoapRequest::loadWSDL(const STRING& location, const STRING& newUser, const STRING& newPassword)
{
    // Whatever the previous description gave is dropped before the new one is read, so a load that
    // fails leaves nothing of the old service to call. The validator goes before the schema whose
    // root it was given.
    wsdlUrl = location;
    envelope.reset();
    soapBody = nullptr;
    operationElement = nullptr;
    validator.reset();
    answer.reset();
    inputElement = nullptr;
    outputElement = nullptr;
    schema.reset();
    wsdl.reset();
    soapAction = STRING();
    targetNamespace = STRING();
    serviceLocation = STRING();
    needsAuthorisation = false;

    // A login is taken over for a web location only; loading from a file leaves user and password
    // as they were.
    if (xml::isWebLocation(location)) {
        user = newUser;
        password = newPassword;
        const int32_t size = transmit(*this, "GET", location, nullptr, STRING());
        // The status is copied out of the cache entry before purgeCache runs. With no answer the
        // cache is not asked, and the status 0 becomes NoConnectionError below; a 404, for
        // example, ends as HTTPstatusError.
        const int32_t status = size == 0 ? 0 : responseCache[CI_STRING(url)].status;
        if (status == 200)
            wsdl = readDocument();
        purgeCache(false);
        if (status == 401) {
            // Stays set until the next loadWSDL, so prepareOperation reports the missing login
            // too, not an unknown operation.
            needsAuthorisation = true;
            throw NoAuthorisationError(wsdlUrl);
        }
        if (status == 0)
            throw NoConnectionError(wsdlUrl);
        if (status != 200)
            throw HTTPstatusError(wsdlUrl);
    } else {
        xml::Parser parser(location);
        wsdl = parser.readFile(false);
    }
    if (!wsdl || !wsdl->getRoot()) {
        wsdl.reset();
        throw NoWSDLerror(wsdlUrl);
    }
    const xml::Element* description = definitions();
    if (!description)
        throw NoWSDLdefinitionError(wsdlUrl);

    // Takes the first non-empty address among the ports of the first service; ports without a SOAP
    // address are passed over. If none has one, loading still succeeds and executeOperation throws
    // later.
    if (const xml::Element* service = childIn(description, "service", wsdlNamespace)) {
        const uint32_t count = service->getNumObjects();
        for (uint32_t i = 0; i < count && serviceLocation.isEmpty(); ++i) {
            const xml::Element* port = service->getElement(i);
            if (!isNamed(port, "port", wsdlNamespace))
                continue;
            if (const xml::Element* address = childIn(port, "address", soapBindingNamespace))
                serviceLocation = address->getAttribute("location");
        }
    }
    // The result is not needed here: the call fills schema and targetNamespace. A description
    // without a schema still loads, but no operation can be prepared from it, as its input element
    // is not found.
    findSchema(description);
}

xml::Element* SoapRequest::definitions() const
{
    return wsdl ? wsdl->findElement("definitions", wsdlNamespace) : nullptr;
}

xml::Element* SoapRequest::findSchema(const xml::Element* description)
{
    // Built once per description. Later calls get the same root, so the declarations found earlier
    // stay valid.
    if (schema)
        return schema->getRoot();
    const xml::Element* types = description ? childIn(description, "types", wsdlNamespace) : nullptr;
    const xml::Element* original = types ? childIn(types, "schema", xml::xmlSchemaNamespace) : nullptr;
    if (!original)
        return nullptr;
    // The includes are loaded into a copy, which leaves the description's own tree as it was read.
    // Only the first schema under "types" is used.
    schema = xml::copySchema(original, wsdlUrl);
    xml::XmlContainer* root = schema->getRoot();
    xml::loadSchemaIncludes(wsdlUrl, root, [this](const STRING& base, const STRING& schemaLocation) {
        return fetchInclude(base, schemaLocation);
    });
    targetNamespace = root->getAttribute("targetNamespace");
    return root;
}

xml::FetchedSchema SoapRequest::fetchInclude(const STRING& base, const STRING& schemaLocation)
{
    xml::FetchedSchema fetched;
    try {
        // A relative location is resolved against base first, so that both kinds pass the same
        // test: anything that is not a web location, or lies outside the origin of the WSDL, comes
        // back without a document and is not requested.
        const STRING resolved = xml::isWebLocation(schemaLocation) ? schemaLocation : resolveURL(base, schemaLocation);
        if (!xml::isWebLocation(resolved) ||
            !(parseURL(resolved.getText()).origin() == parseURL(wsdlUrl.getText()).origin()))
            return fetched;
        HTTPrequest plain; // neither the login nor the cookies of the service
        if (transmit(plain, "GET", resolved, nullptr, STRING()) == 0 ||
            plain.responseCache[CI_STRING(plain.url)].status != 200)
            return fetched;
        fetched.location = resolved;
        fetched.document = plain.getXmlDocument(true, false);
    } catch (const LibraryException&) {
        fetched.document.reset(); // not fetched: its declarations are missing
    }
    return fetched;
}

xml::Element* SoapRequest::findMessageElement(const xml::Element* description, const STRING& messageName,
                                              xml::Element** schemaOut)
{
    // Follows message, part and schema declaration: a message whose first part has
    // element="tns:Add" leads to the schema's top-level element named "Add". A message of the
    // right name that leads nowhere does not end the search. schemaOut is written only on success.
    if (!description)
        return nullptr;
    const uint32_t count = description->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        const xml::Element* message = description->getElement(i);
        if (!isNamed(message, "message", wsdlNamespace) || !(message->getAttribute("name") == messageName))
            continue;
        const xml::Element* part = childIn(message, "part", wsdlNamespace);
        xml::Element* root = part ? findSchema(description) : nullptr;
        if (!root)
            continue;
        const STRING declared = xml::getNameWithoutPrefix(part->getAttribute("element"));
        if (xml::Element* declaration = namedChildIn(root, "element", xml::xmlSchemaNamespace, declared)) {
            if (schemaOut)
                *schemaOut = root;
            return declaration;
        }
    }
    return nullptr;
}

// ---- One call -----------------------------------------------------------------------------

xml::Any* SoapRequest::prepareOperation(const char* name)
{
    if (needsAuthorisation)
        throw NoAuthorisationError(wsdlUrl);
    // Cleared before the first check that can fail on the name, so that after a failed call
    // setParameter and executeOperation throw and do not work on the previous operation.
    envelope.reset();
    soapBody = nullptr;
    operationElement = nullptr;
    validator.reset();
    soapAction = STRING();
    inputElement = nullptr;
    outputElement = nullptr;

    const STRING operation(name ? name : "");
    const xml::Element* description = definitions();
    if (!description || operation.isEmpty())
        throw BadOperationError(wsdlUrl);

    // Looks in the first binding only. The quotes are part of the header's value: an attribute
    // urn:Add is kept as "urn:Add" with its quotes, and an empty attribute as two quotes, which
    // still sends the header. Without a SOAP operation soapAction stays empty and no header is
    // sent.
    if (const xml::Element* binding = childIn(description, "binding", wsdlNamespace)) {
        const uint32_t count = binding->getNumObjects();
        for (uint32_t i = 0; i < count; ++i) {
            const xml::Element* bound = binding->getElement(i);
            if (!isNamed(bound, "operation", wsdlNamespace) || !(bound->getAttribute("name") == operation))
                continue;
            if (const xml::Element* soapOperation = childIn(bound, "operation", soapBindingNamespace)) {
                soapAction = "\"" + soapOperation->getAttribute("soapAction") + "\"";
                break;
            }
        }
    }

    const xml::Element* portType = childIn(description, "portType", wsdlNamespace);
    const xml::Element* declared = portType ? namedChildIn(portType, "operation", wsdlNamespace, operation) : nullptr;
    if (!declared)
        throw BadOperationError(wsdlUrl);
    // A missing output is accepted here, while a missing input element ends the call below.
    if (const xml::Element* output = childIn(declared, "output", wsdlNamespace))
        outputElement =
            findMessageElement(description, xml::getNameWithoutPrefix(output->getAttribute("message")), nullptr);
    xml::Element* schemaRoot = nullptr;
    if (const xml::Element* input = childIn(declared, "input", wsdlNamespace))
        inputElement =
            findMessageElement(description, xml::getNameWithoutPrefix(input->getAttribute("message")), &schemaRoot);
    if (!inputElement)
        throw BadOperationError(wsdlUrl);

    // The tree is built in a local owner and moved to envelope last. Moving the unique_ptr does
    // not move the elements, so soapBody and operationElement stay valid.
    auto made = std::make_unique<xml::Any>("soap:Envelope");
    made->setStringAttribute("xmlns:soap", envelopeNamespace);
    soapBody = addElement(made.get(), "soap:Body");
    operationElement = addElement(soapBody, operation);
    validator = std::make_unique<xml::SchemaValidator>(schemaRoot, wsdlUrl);
    validator->attachToElement(operationElement);
    // A default namespace also covers the unprefixed elements below the operation, so the
    // parameters need no attribute of their own.
    if (!targetNamespace.isEmpty())
        operationElement->setStringAttribute("xmlns", targetNamespace);
    envelope = std::move(made);
    return envelope.get();
}

xml::Element* SoapRequest::setParameter(const char* path, const char* value)
{
    return setParameter(path, STRING(value ? value : ""));
}

xml::Element* SoapRequest::setParameter(const char* path, const STRING& value)
{
    // Both are set by prepareOperation, which therefore has to succeed first. The validator finds
    // the path below the operation's element; a path it cannot reach gives null and raises.
    if (!validator || !operationElement)
        throw BadOperationError(wsdlUrl);
    xml::Element* reached = validator->setPathValue(operationElement, STRING(path ? path : ""), value);
    if (!reached)
        throw BadOperationError(wsdlUrl);
    return reached;
}

xml::Element* SoapRequest::executeOperation(xml::Element* request)
{
    // Frees the previous answer, and with it the element an earlier call returned; callers must be
    // done with that one.
    answer.reset();
    // The request is either the prepared element or one without a parent, since an element
    // standing in another tree cannot be put into this body.
    if (!envelope || serviceLocation.isEmpty() || !request || (request != operationElement && request->parent))
        throw BadOperationError(wsdlUrl);
    {
        STRING text;
        if (request == operationElement) {
            text = envelope->generateWithHeader(STRING(), STRING());
        } else {
            // The request stands in the body for this text only; the body gets its own
            // request element back also when writing fails.
            soapBody->replaceObject(operationElement, request, false);
            try {
                text = envelope->generateWithHeader(STRING(), STRING());
            } catch (...) {
                soapBody->replaceObject(request, operationElement, false);
                throw;
            }
            soapBody->replaceObject(request, operationElement, false);
        }
        // Added after lines the caller has set: "X-Trace: 1" becomes two lines with SOAPAction
        // second. As extraHeader is emptied after the request, the caller's lines also serve one
        // call only.
        if (!soapAction.isEmpty()) {
            if (!extraHeader.isEmpty())
                extraHeader += "\r\n";
            extraHeader += "SOAPAction: " + soapAction;
        }
        int32_t size = 0;
        try {
            size = transmit(*this, "POST", serviceLocation, "text/xml", text);
        } catch (...) {
            extraHeader = STRING(); // the header belongs to this request alone
            throw;
        }
        extraHeader = STRING();
        if (size == 0) {
            // Why no answer was taken (a bound passed, the deadline met), where the client knows.
            NoAnswerError error(wsdlUrl);
            error.addName(responseCache[CI_STRING(url)].statusText);
            throw error;
        }
    }
    if (!outputElement)
        throw BadOperationError(wsdlUrl);
    // The status is not looked at, so a Fault sent with status 500, as SOAP 1.1 does over HTTP, is
    // read like any other answer. The document is kept in a member because the returned element
    // lies in it.
    answer = readDocument();
    if (!answer)
        throw BadOperationError(wsdlUrl);
    return readAnswer();
}

xml::Element* SoapRequest::readAnswer()
{
    const xml::Element* answerEnvelope = childIn(answer.get(), "Envelope", envelopeNamespace);
    const xml::Element* body = answerEnvelope ? childIn(answerEnvelope, "Body", envelopeNamespace) : nullptr;
    if (!body)
        throw BadOperationError(wsdlUrl);
    // The result is the body's child named like the declared output element, such as
    // "AddResponse", in the schema's target namespace; other children are skipped.
    const STRING outputName = outputElement->getAttribute("name");
    const uint32_t count = body->getNumObjects();
    for (uint32_t i = 0; i < count; ++i) {
        xml::Element* child = body->getElement(i);
        if (isContainer(child) && child->getLocalName() == outputName && child->getNamespace() == targetNamespace)
            return child;
    }
    // Looked for only when no result was found. A body with neither raises BadOperationError; a
    // Fault lacking one of the four parts gives an empty text for it.
    const xml::Element* fault = childIn(body, "Fault", envelopeNamespace);
    if (!fault)
        throw BadOperationError(wsdlUrl);
    throw SoapException(faultText(fault, "faultcode"), faultText(fault, "faultactor"), faultText(fault, "faultstring"),
                        faultText(fault, "detail"));
}

} // namespace qor::net
