/*
 * Runs the SOAP client without a network, with the input first as a service description and then
 * as the answer to operations of a known description. The client subclass replaces the transmit
 * step and fills the response cache itself. Each use follows the same order: load the description,
 * prepare an operation, set its parameters, execute it. After each executed call the body must
 * hold its request element again, because the same client goes on to prepare the next operation.
 * The result tells how the list answer was read.
 */
#include <cstring>
#include <string>
#include <vector>

#include "Source/Ledra/remote/service/ledra_service.h"
#include "fuzz_entry.h"
#include "qor/exceptions.h"
#include "qor/net/soap_request.h"

namespace qor_fuzz {

namespace {

using qor::STRING;
using qor::net::SoapRequest;

constexpr const char* descriptionUrl = "http://fuzz.test/service.php?wsdl";

// A description of one list and one integer operation of the remote repository
// service, whose answers are the fuzzer's bytes.
const char* knownDescription = R"(<definitions xmlns="http://schemas.xmlsoap.org/wsdl/"
 xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:xsd="http://www.w3.org/2001/XMLSchema"
 xmlns:tns="urn:LedraService" targetNamespace="urn:LedraService">
<types><xsd:schema targetNamespace="urn:LedraService" elementFormDefault="qualified">
<xsd:element name="sGetItemContent"><xsd:complexType><xsd:sequence><xsd:element name="itemID" type="xsd:int"/>
</xsd:sequence></xsd:complexType></xsd:element>
<xsd:element name="sGetItemContentResponse"><xsd:complexType><xsd:sequence><xsd:any/></xsd:sequence></xsd:complexType></xsd:element>
<xsd:element name="sCanReserve"><xsd:complexType><xsd:sequence><xsd:element name="itemID" type="xsd:int"/>
</xsd:sequence></xsd:complexType></xsd:element>
<xsd:element name="sCanReserveResponse"><xsd:complexType><xsd:sequence><xsd:element name="result" type="xsd:int"/>
</xsd:sequence></xsd:complexType></xsd:element>
</xsd:schema></types>
<message name="listIn"><part name="p" element="tns:sGetItemContent"/></message>
<message name="listOut"><part name="p" element="tns:sGetItemContentResponse"/></message>
<message name="intIn"><part name="p" element="tns:sCanReserve"/></message>
<message name="intOut"><part name="p" element="tns:sCanReserveResponse"/></message>
<portType name="P"><operation name="sGetItemContent"><input message="tns:listIn"/><output message="tns:listOut"/></operation>
<operation name="sCanReserve"><input message="tns:intIn"/><output message="tns:intOut"/></operation></portType>
<binding name="B" type="tns:P"><operation name="sGetItemContent"><soap:operation soapAction="a"/></operation></binding>
<service name="S"><port name="p" binding="tns:B"><soap:address location="http://fuzz.test/service.php"/></port></service>
</definitions>)";

// A SOAP client whose requests never leave the process: the description's URL answers
// the description, every other GET (schema includes) the fuzzer's bytes, every POST
// the answer.
class FuzzClient : public SoapRequest {
public:
    FuzzClient(std::string description, std::string answer)
        : description(std::move(description)), answer(std::move(answer))
    {
    }

protected:
    // Stands in for the network exchange: it leaves the reply in the response cache under the
    // target URL and returns the size recorded there.
    int32_t transmit(qor::net::HTTPrequest& client, const char* method, const STRING& target, const char*,
                     const STRING&) override
    {
        // Only a request that is not a POST and goes to the description's URL gets the
        // description. A POST to that same URL still gets the answer, because the method is tested
        // first.
        const std::string& bytes = std::strcmp(method, "POST") == 0 || !(target == descriptionUrl) ? answer : description;
        client.url = target;
        qor::net::HTTPclientResponse& entry = client.responseCache[qor::CI_STRING(target)];
        // A later call to the same target finds the same entry, so the old answer is cleared
        // before the new bytes are added.
        entry.clearAnswer();
        entry.status = 200;
        entry.body.addElements(bytes.data(), static_cast<uint32_t>(bytes.size()));
        entry.contentLength = static_cast<uint32_t>(bytes.size());
        // No header is set here, so the size is the body and two: a body of 10 bytes gives 12.
        entry.size = static_cast<int32_t>(bytes.size()) + 2;
        return entry.size;
    }

private:
    std::string description;
    std::string answer;
};

// The body holds the prepared request element again after every call.
void checkBody(const SoapRequest& client)
{
    // The count is tested first, so the first child is fetched only when there is exactly one.
    check(client.soapBody->getNumObjects() == 1 && client.soapBody->getElement(0) == client.operationElement,
          "the body holds its request element");
}

// The operation names a fuzzed description may hold, with the service's own.
std::vector<STRING> operationNames(const qor::xml::Element* root)
{
    // These are tried whether or not the description has them; a name that cannot be prepared is
    // skipped by the caller.
    std::vector<STRING> names = {"sGetUserTable", "sUpdateUser", "sDeleteUser", "sGetItemContent", "sUpdateItem",
                                 "sDeleteItem", "sAddVersion", "sUpdateVersion", "sDeleteVersion", "sGetVersions",
                                 "sCanReserve", "sCanUnreserve", "sReserve", "sUnreserve"};
    // A stack of its own instead of recursion, so a deeply nested description does not use up the
    // call stack. The last child is visited first.
    std::vector<const qor::xml::Element*> pending{root};
    // At most 16 names are added to the 14 fixed ones, so one input leads to no more than 30
    // operations. Names are not made unique: a description that has "sReserve" puts it in the list
    // a second time.
    for (std::size_t found = 0; !pending.empty() && found < 16;) {
        const qor::xml::Element* node = pending.back();
        pending.pop_back();
        // The local name is compared, so a prefix such as "wsdl:" makes no difference, and an
        // operation without a name is passed over.
        if (node->getLocalName() == "operation" && !node->getAttribute("name").isEmpty()) {
            names.push_back(node->getAttribute("name"));
            ++found;
        }
        for (uint32_t i = 0; i < node->getNumObjects(); ++i)
            pending.push_back(node->getElement(i));
    }
    return names;
}

// The input as a description: loaded, then every operation prepared, filled and sent.
void useAsDescription(const std::string& input)
{
    // The input serves as both texts, so schema includes and the replies to operations are read
    // from the same bytes as the description.
    FuzzClient client(input, input);
    try {
        client.loadWSDL(descriptionUrl, "", "");
    } catch (const qor::LibraryException&) {
        // Nothing can be prepared without a loaded description, so a refused one ends this part
        // quietly.
        return;
    }
    for (const STRING& name : operationNames(client.wsdl.get())) {
        try {
            client.prepareOperation(name.getText());
        } catch (const qor::LibraryException&) {
            continue;
        }
        // The pointers are tested before the parent is read through the operation element.
        check(client.envelope && client.operationElement && client.operationElement->parent == client.soapBody,
              "a prepared operation has its envelope");
        // The paths cover a plain name, nested names and an attribute. Each has its own try block,
        // so a path the operation lacks does not keep the later ones from being set.
        for (const char* path : {"itemID", "theUser/id", "itemData/name", "x/@y"}) {
            try {
                client.setParameter(path, "1");
            } catch (const qor::net::BadOperationError&) {
            }
        }
        // A fault and a library error are both accepted ends of a call; the body is checked after
        // either of them.
        try {
            client.executeOperation(client.operationElement);
        } catch (const SoapRequest::SoapException&) {
        } catch (const qor::LibraryException&) {
        }
        checkBody(client);
    }
}

} // namespace

std::string readSoapInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    useAsDescription(input);

    // The input as the answer of an integer and of a list operation.
    FuzzClient client(knownDescription, input);
    // Outside any try block, because the known description has to load whatever the input is.
    client.loadWSDL(descriptionUrl, "", "");
    try {
        client.prepareOperation("sCanReserve");
        client.setParameter("itemID", "1");
        // The number itself is not used. The answer only has to be read, or refused with one of
        // the exceptions below.
        LedraService::readIntegerResult(client.executeOperation(client.operationElement));
    } catch (const SoapRequest::SoapException&) {
    } catch (const qor::LibraryException&) {
    }
    // The same client prepares the list operation next, so the body must be in order even if the
    // integer answer was refused.
    checkBody(client);

    std::string outcome;
    try {
        // Here the input is the answer of the list operation, whose declared response may hold any
        // element.
        client.prepareOperation("sGetItemContent");
        client.setParameter("itemID", "1");
        const qor::xml::Element* list = LedraService::findList(client.executeOperation(client.operationElement));
        if (!list) {
            // This return skips the check at the end of the function, so the body is checked here
            // as well.
            checkBody(client);
            return "null";
        }
        qor::Array<ItemRecord_t> items;
        qor::Array<UserRecord_t> users;
        qor::Array<VersionRecord_t> versions;
        LedraService::readItemRecords(items, list);
        LedraService::readUserRecords(users, list);
        LedraService::readVersionRecords(versions, list);
        // The three readers go over the same list and must agree on the number of records,
        // whatever fields the children hold. The number of children is only an upper bound, since
        // a child that is no element gives no record.
        check(items.size() == users.size() && users.size() == versions.size() && items.size() <= list->getNumObjects(),
              "one record per element child");
        outcome = std::to_string(items.size());
    } catch (const SoapRequest::SoapException&) {
        outcome = "fault";
    } catch (const qor::net::BadOperationError&) {
        // The outcome is "bad" for this exception, "fault" for a SOAP fault, "null" without a
        // list, and otherwise the record count, such as "2".
        outcome = "bad";
    }
    checkBody(client);
    return outcome;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::readSoapInput(data, size);
    return 0;
}
#endif
