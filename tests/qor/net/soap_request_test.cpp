/*
 * Tests a SOAP client against scripted HTTP servers on loopback and against files in a temporary
 * folder. description() builds a service description whose types, includes and ports a test can
 * swap, while httpAnswer() and envelope() wrap what the service replies. The client loads the
 * description first, then prepares an operation, sets its parameters by path and executes it, and
 * the tests depend on that order. outcomeOf() turns success, a library exception or a Fault into
 * one string, so that table rows can compare results as text. What went over the wire is checked
 * through the requests the servers recorded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "qor/base64.h"
#include "qor/net/soap_request.h"
#include "net_test_support.h"
#include "tests/qor/xml/node_test_support.h"

namespace {

using net_test::ScriptedServer;
using net_test::sendAll;
using qor::STRING;
using qor::net::SoapRequest;
using qor_test::bytes;
using qor_test::TempFolder;

// A client that loads nothing on construction, so that a test can look at it after a
// failed load.
class Client : public SoapRequest {
public:
    // The constructor with a URL loads at once, and when that load raises there is no object left
    // to inspect. Starting empty and calling loadWSDL() separately keeps the client alive after
    // the exception.
    Client() = default;
};

// The fragment declares no namespace of its own: the prefix xsd is bound by the definitions
// element that description() puts around it.
const char* pairType = R"(<xsd:complexType name="Pair"><xsd:sequence>
  <xsd:element name="left" type="xsd:string"/><xsd:element name="right" type="xsd:int"/>
</xsd:sequence></xsd:complexType>)";

// A description of a small service: "echo" (soapAction urn:x#echo; a text and a Pair),
// "quiet" (no SOAP operation in the binding), "oneWay" (no output), "lost" (its input
// names no declaration). types holds the Pair type or its include; ports the service's
// ports, by default one whose SOAP address is address.
std::string description(const std::string& address, const std::string& types = pairType,
                        const std::string& ports = "")
{
    // types is spliced in ahead of the element declarations because XML Schema wants an include
    // before them. When ports is given, address is not used. The binding lists just echo and
    // quiet, and quiet's entry has no soap:operation, so it has no SOAP action to offer.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"
    xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:tns="urn:test" targetNamespace="urn:test">
 <types><xsd:schema targetNamespace="urn:test" elementFormDefault="qualified">)" +
           types + R"(
  <xsd:element name="echo"><xsd:complexType><xsd:sequence>
    <xsd:element name="text" type="xsd:string"/><xsd:element name="pair" type="tns:Pair"/>
  </xsd:sequence></xsd:complexType></xsd:element>
  <xsd:element name="echoResponse"><xsd:complexType><xsd:sequence>
    <xsd:element name="text" type="xsd:string"/></xsd:sequence></xsd:complexType></xsd:element>
  <xsd:element name="quiet"><xsd:complexType><xsd:sequence>
    <xsd:element name="n" type="xsd:int"/></xsd:sequence></xsd:complexType></xsd:element>
  <xsd:element name="oneWay"><xsd:complexType><xsd:sequence/></xsd:complexType></xsd:element>
 </xsd:schema></types>
 <message name="echoIn"><part name="p" element="tns:echo"/></message>
 <message name="echoOut"><part name="p" element="tns:echoResponse"/></message>
 <message name="quietIn"><part name="p" element="tns:quiet"/></message>
 <message name="oneWayIn"><part name="p" element="tns:oneWay"/></message>
 <message name="lostIn"><part name="p" element="tns:missing"/></message>
 <portType name="P">
  <operation name="echo"><input message="tns:echoIn"/><output message="tns:echoOut"/></operation>
  <operation name="quiet"><input message="tns:quietIn"/><output message="tns:echoOut"/></operation>
  <operation name="oneWay"><input message="tns:oneWayIn"/></operation>
  <operation name="lost"><input message="tns:lostIn"/><output message="tns:echoOut"/></operation>
 </portType>
 <binding name="B" type="tns:P"><soap:binding style="document" transport="http://schemas.xmlsoap.org/soap/http"/>
  <operation name="echo"><soap:operation soapAction="urn:x#echo"/></operation>
  <operation name="quiet"><input/></operation>
 </binding>
 <service name="S">)" +
           (ports.empty() ? "<port name=\"p\" binding=\"tns:B\"><soap:address location=\"" + address + "\"/></port>"
                          : ports) +
           "</service>\n</definitions>\n";
}

std::string httpAnswer(int status, const std::string& body, const std::string& extraHeaders = "")
{
    // Content-Length is counted from the body, so "<html/>" gives 7. extraHeaders goes in directly
    // before the empty line, so a header passed there must bring its own "\r\n", or it would run
    // into the end of the header section.
    return "HTTP/1.0 " + std::to_string(status) + " Status\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

std::string envelope(const std::string& inner)
{
    // The prefix S is bound here, and rows that pass "<S:Fault>" as inner rely on it. It differs
    // from the prefix soap that the client writes, so an answer is recognised by its namespace and
    // not by its prefix.
    return "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>" +
           inner + "</S:Body></S:Envelope>";
}

const char* echoAnswer = "<t:echoResponse xmlns:t=\"urn:test\"><t:text>back</t:text></t:echoResponse>";

// "ok", the library exception as "<Class>: <message>", or the Fault as
// "SoapException code=... actor=... string=... detail=...".
template <class Work>
std::string outcomeOf(Work&& work)
{
    // The Fault needs a catch of its own to show its four fields. what() is added at the end so
    // that the rows also pin which field it repeats: with faultstring "denied" the text ends in
    // "what=denied".
    try {
        return qor_test::outcome(std::forward<Work>(work));
    } catch (const SoapRequest::SoapException& fault) {
        return "SoapException code=" + bytes(fault.faultcode) + " actor=" + bytes(fault.faultactor) +
               " string=" + bytes(fault.faultstring) + " detail=" + bytes(fault.detail) + " what=" + fault.what();
    }
}

// A service on a loopback port: the description for a GET, the answer of the test for
// a POST (both as whole HTTP answers), every request recorded. The answers are declared
// before the server so that they outlive its thread, which the server's end joins.
class SoapServer {
    // The handler runs on the server's thread while a test replaces the answers from its own, so
    // both sides take this lock. The handler holds it while sending, so a setter waits until the
    // answer under way is out.
    std::mutex mutex;
    std::string wsdlAnswer;
    std::string postAnswer;

public:
    SoapServer()
        : server([this](int fd, const std::string& request) {
              std::lock_guard<std::mutex> guard(mutex);
              // rfind with position 0 can match just at the start, so this asks whether the
              // request begins with GET. The path is not looked at, and a request of another
              // method gets postAnswer.
              sendAll(fd, request.rfind("GET", 0) == 0 ? wsdlAnswer : postAnswer);
          })
    {
        // The description names the service's own address, whose port is known once the server
        // member exists. It can therefore be set only here in the body, after the initialiser
        // list; until then both answers are empty.
        setDescription(description(url()));
        setAnswer(httpAnswer(200, envelope(echoAnswer)));
    }
    void setDescription(const std::string& text) { setWsdlAnswer(httpAnswer(200, text)); }
    void setWsdlAnswer(const std::string& answer)
    {
        std::lock_guard<std::mutex> guard(mutex);
        wsdlAnswer = answer;
    }
    void setAnswer(const std::string& answer)
    {
        std::lock_guard<std::mutex> guard(mutex);
        postAnswer = answer;
    }
    std::string url() const { return server.url("/service.wsdl"); }

    ScriptedServer server;
};

std::string withUrl(std::string expected, const std::string& url)
{
    // The port differs from run to run, so a table writes "<url>" where the address belongs. The 5
    // is the length of that mark. Just the first one is replaced, and a text without it, such as
    // "ok", comes back unchanged.
    const std::size_t at = expected.find("<url>");
    if (at != std::string::npos)
        expected.replace(at, 5, url);
    return expected;
}

// ---- The description ------------------------------------------------------------------------

TEST(SoapDescription, LoadsFromAServerByItsStatus)
{
    // An empty answer leaves the server's default description in place. In "no definitions" the
    // document parses, so wsdl stays set although the load raises. "cut short" promises 1000 bytes
    // and sends 12, which counts as a failed connection and not as an empty document.
    const struct {
        const char* name;
        std::string answer;
        std::string outcome;
        bool needsAuthorisation;
        bool keepsDescription;
    } cases[] = {
        {"200", "", "ok", false, true},
        {"401", httpAnswer(401, "<html/>"), "NoAuthorisationError: No Authorisation: <url>", true, false},
        {"404", httpAnswer(404, "<html/>"), "HTTPstatusError: HTTP Failure: <url>", false, false},
        {"empty 200", httpAnswer(200, ""), "NoWSDLerror: No WSDL Document: <url>", false, false},
        {"no definitions", httpAnswer(200, "<html><body/></html>"),
         "NoWSDLdefinitionError: No WSDL DEfinition in Document: <url>", false, true},
        {"cut short", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n<definitions", "NoConnectionError: No Connection To Server: <url>",
         false, false},
    };
    for (const auto& c : cases) {
        // A new server and a new client for each row, so that neither the flag nor the description
        // of one load can colour the next.
        SoapServer server;
        if (!c.answer.empty())
            server.setWsdlAnswer(c.answer);
        Client client;
        // The outcome is compared before the members are read: a load that raised must still have
        // left needsAuthorisation, wsdl and the cache in the state the row expects.
        EXPECT_EQ(outcomeOf([&] { client.loadWSDL(server.url().c_str(), "", ""); }), withUrl(c.outcome, server.url()))
            << c.name;
        EXPECT_EQ(client.needsAuthorisation, c.needsAuthorisation) << c.name;
        EXPECT_EQ(client.wsdl != nullptr, c.keepsDescription) << c.name;
        EXPECT_EQ(client.responseCache.size(), 0u) << c.name << ": the cache is emptied after the load";
        if (c.outcome == "ok") {
            EXPECT_EQ(bytes(client.serviceLocation), server.url()) << c.name;
        }
    }

    // A port that was just found free has no listener, so the connection is refused. This goes
    // through the loading constructor, which must raise the same exception as loadWSDL().
    const std::string nobody = "http://127.0.0.1:" + std::to_string(net_test::freePort()) + "/service.wsdl";
    EXPECT_EQ(outcomeOf([&] { SoapRequest request(nobody.c_str(), "", ""); }),
              "NoConnectionError: No Connection To Server: " + nobody);
}

TEST(SoapDescription, LoadsFromALocalFile)
{
    // One client takes three loads in turn, so each later check also shows what a failed load does
    // to the description that was there before.
    TempFolder folder;
    qor_test::writeBytes(folder / "service.wsdl", description("http://127.0.0.1:1/here"));
    qor_test::writeBytes(folder / "empty.wsdl", "");
    Client client;
    client.loadWSDL((folder / "service.wsdl").c_str(), "", "");
    EXPECT_EQ(bytes(client.serviceLocation), "http://127.0.0.1:1/here");
    EXPECT_EQ(bytes(client.targetNamespace), "urn:test");
    EXPECT_NE(client.prepareOperation("echo"), nullptr);

    // The operator / binds tighter than +, so the path is joined first and then appended to the
    // message.
    EXPECT_EQ(outcomeOf([&] { client.loadWSDL((folder / "empty.wsdl").c_str(), "", ""); }),
              "NoWSDLerror: No WSDL Document: " + folder / "empty.wsdl");
    const std::string missing = outcomeOf([&] { client.loadWSDL((folder / "missing.wsdl").c_str(), "", ""); });
    // Only the beginning is compared, which leaves room for further text after the file name.
    EXPECT_EQ(missing.rfind("OpenReadError: File Open For Read Failed: " + folder / "missing.wsdl", 0), 0u) << missing;
    EXPECT_EQ(client.wsdl, nullptr);
    // The good description of the first load is gone, so even "echo" is unknown now. The message
    // names the file of the latest attempt, although that load failed.
    EXPECT_EQ(outcomeOf([&] { client.prepareOperation("echo"); }),
              "BadOperationError: Bad SOAP Operation: " + folder / "missing.wsdl");
}

TEST(SoapDescription, TheFirstPortWithASoapAddressIsTheService)
{
    TempFolder folder;
    // The first two ports carry an address in the namespaces of plain HTTP and of SOAP 1.2, and
    // the third address has the right namespace but does not stand in a port. That leaves c and d,
    // of which the earlier in document order wins.
    const std::string ports =
        R"(<port name="a"><http:address xmlns:http="http://schemas.xmlsoap.org/wsdl/http/" location="http://127.0.0.1:1/http"/></port>
           <port name="b"><soap12:address xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/" location="http://127.0.0.1:1/soap12"/></port>
           <other><soap:address location="http://127.0.0.1:1/not-a-port"/></other>
           <port name="c"><soap:address location="http://127.0.0.1:1/c"/></port>
           <port name="d"><soap:address location="http://127.0.0.1:1/d"/></port>)";
    qor_test::writeBytes(folder / "ports.wsdl", description("", pairType, ports));
    Client client;
    client.loadWSDL((folder / "ports.wsdl").c_str(), "", "");
    EXPECT_EQ(bytes(client.serviceLocation), "http://127.0.0.1:1/c");

    // Without any SOAP address nothing can be sent.
    qor_test::writeBytes(folder / "none.wsdl", description("", pairType, "<port name=\"a\"/>"));
    // The same client still held the address of port c, so the empty serviceLocation shows that a
    // load resets it. Preparing needs no address and succeeds; executing is what fails.
    client.loadWSDL((folder / "none.wsdl").c_str(), "", "");
    EXPECT_TRUE(client.serviceLocation.isEmpty());
    client.prepareOperation("echo");
    EXPECT_EQ(outcomeOf([&] { client.executeOperation(client.operationElement); }),
              "BadOperationError: Bad SOAP Operation: " + folder / "none.wsdl");
}

TEST(SoapDescription, AfterA401EveryCallWaitsForAnAcceptedLogin)
{
    // The login is matched as the whole header line including its "\r\n", so a longer value that
    // merely begins with the right one is not accepted.
    const std::string accepted = "Authorization: Basic " + bytes(qor::encodeBase64String("anna:secret")) + "\r\n";
    std::string wsdl;
    // wsdl is captured by reference because its text needs the server's URL. It is declared before
    // the server, so it outlives the handler, and it is filled before the client sends its first
    // request, so no lock is needed.
    ScriptedServer server([&](int fd, const std::string& request) {
        sendAll(fd, request.find(accepted) != std::string::npos ? httpAnswer(200, wsdl) : httpAnswer(401, "<html/>"));
    });
    const std::string url = server.url("/service.wsdl");
    wsdl = description(url);
    const std::string refused = "NoAuthorisationError: No Authorisation: " + url;

    Client client;
    // The steps build on each other: a refused load sets the flag, the flag makes
    // prepareOperation() raise the same refusal, a wrong password changes nothing, and the
    // accepted login clears the flag and makes the operation available.
    EXPECT_EQ(outcomeOf([&] { client.loadWSDL(url.c_str(), "", ""); }), refused);
    EXPECT_TRUE(client.needsAuthorisation);
    EXPECT_EQ(outcomeOf([&] { client.prepareOperation("echo"); }), refused);
    EXPECT_EQ(outcomeOf([&] { client.loadWSDL(url.c_str(), "anna", "wrong"); }), refused);
    EXPECT_EQ(outcomeOf([&] { client.prepareOperation("echo"); }), refused);
    EXPECT_EQ(outcomeOf([&] { client.loadWSDL(url.c_str(), "anna", "secret"); }), "ok");
    EXPECT_FALSE(client.needsAuthorisation);
    EXPECT_EQ(outcomeOf([&] { client.prepareOperation("echo"); }), "ok");

    // A later load that fails otherwise leaves no description and no flag.
    server.stop();
    EXPECT_EQ(outcomeOf([&] { client.loadWSDL(url.c_str(), "anna", "secret"); }),
              "NoConnectionError: No Connection To Server: " + url);
    EXPECT_FALSE(client.needsAuthorisation);
    // The error is the one for an unknown operation and not the refusal, which shows that the flag
    // no longer decides and that the description of the accepted load is gone.
    EXPECT_EQ(outcomeOf([&] { client.prepareOperation("echo"); }), "BadOperationError: Bad SOAP Operation: " + url);
}

// ---- Requests -------------------------------------------------------------------------------

class SoapCall : public ::testing::Test {
protected:
    // The order of these two members matters: the client's initialiser loads from service.url(),
    // so the server must be running first. That load is a GET, so the recorded requests are not
    // empty when a test body begins.
    SoapServer service;
    SoapRequest client{service.url().c_str(), "", ""};

    std::string bad() const { return "BadOperationError: Bad SOAP Operation: " + service.url(); }
    std::string posted() { return service.server.lastRequest(); }
    std::string postedBody()
    {
        // The body starts after the first empty line, and 4 is the length of "\r\n\r\n".
        const std::string request = posted();
        return request.substr(request.find("\r\n\r\n") + 4);
    }
};

TEST_F(SoapCall, TheRequestFollowsTheSchema)
{
    // The returned pointer is the envelope the client itself holds, so the test must not delete
    // it. At this point the operation element is there but empty, since parameters appear when
    // they are set.
    qor::xml::Any* envelope = client.prepareOperation("echo");
    ASSERT_EQ(envelope, client.envelope.get());
    EXPECT_EQ(qor_test::describe(envelope),
              "soap:Envelope{xmlns:soap=http://schemas.xmlsoap.org/soap/envelope/}(soap:Body(echo{xmlns=urn:test}))");
    // The action is stored with its quotation marks, the form in which the SOAPAction header sends
    // it.
    EXPECT_EQ(bytes(client.soapAction), "\"urn:x#echo\"");
    // inputElement and outputElement are the schema's declarations, which is why they are asked
    // for their name attribute; operationElement is the element built from the input for the
    // request.
    EXPECT_EQ(bytes(client.inputElement->getAttribute("name")), "echo");
    EXPECT_EQ(bytes(client.outputElement->getAttribute("name")), "echoResponse");
    // A slash in the path steps into a child, which is created when needed and reused afterwards:
    // "pair/left" makes pair and left, and "pair/right" adds right to the same pair. The call
    // returns the last element of the path.
    client.setParameter("text", "hi");
    client.setParameter("pair/left", "a");
    qor::xml::Element* right = client.setParameter("pair/right", "5");
    EXPECT_EQ(bytes(right->getTag()), "right");
    EXPECT_EQ(qor_test::describe(client.operationElement),
              "echo{xmlns=urn:test}(text(\"hi\"),pair(left(\"a\"),right(\"5\")))");

    client.prepareOperation("quiet");
    EXPECT_TRUE(client.soapAction.isEmpty()) << "the binding names no SOAP operation";
    EXPECT_EQ(qor_test::describe(client.operationElement), "quiet{xmlns=urn:test}") << "the parameters are gone";
}

TEST_F(SoapCall, WhatCannotBeBuiltIsRefused)
{
    // Rows that need a prepared operation prepare it themselves. The others start from the state
    // the loop sets up, in which nothing is prepared, and the two rows "after a refused operation"
    // depend on that.
    const struct {
        const char* name;
        std::function<void()> work;
    } cases[] = {
        {"unknown operation", [&] { client.prepareOperation("nosuch"); }},
        {"empty name", [&] { client.prepareOperation(""); }},
        {"null name", [&] { client.prepareOperation(nullptr); }},
        {"input without declaration", [&] { client.prepareOperation("lost"); }},
        {"a parameter after a refused operation", [&] { client.setParameter("text", "x"); }},
        {"a call after a refused operation", [&] { client.executeOperation(client.operationElement); }},
        {"a parameter the schema lacks", [&] { client.prepareOperation("echo"); client.setParameter("nosuch", "x"); }},
        {"a step the schema lacks", [&] { client.prepareOperation("echo"); client.setParameter("pair/up", "x"); }},
        {"a text in element content", [&] { client.prepareOperation("echo"); client.setParameter("pair", "x"); }},
    };
    // The load in the fixture has already recorded a request, so the count is compared with this
    // value and not with zero.
    const std::size_t sent = service.server.requests().size();
    for (const auto& c : cases) {
        // A refused operation leaves nothing prepared.
        EXPECT_EQ(outcomeOf([&] { client.prepareOperation("nosuch"); }), bad());
        EXPECT_EQ(outcomeOf(c.work), bad()) << c.name;
    }
    EXPECT_EQ(service.server.requests().size(), sent) << "nothing was sent";
}

TEST_F(SoapCall, ThePostCarriesTheEnvelopeAndItsAction)
{
    // Only text is set. The posted body below holds no pair although the schema asks for one, so
    // the client sends what was set and does not check that it is complete.
    client.prepareOperation("echo");
    client.setParameter("text", "hi");
    qor::xml::Element* result = client.executeOperation(client.operationElement);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(bytes(result->getTag()), "t:echoResponse");
    EXPECT_EQ(result->getElement(0), result->findElement("text", "urn:test")) << "no blank runs";
    const std::string request = posted();
    EXPECT_EQ(request.rfind("POST /service.wsdl HTTP/1.0\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nContent-Type: text/xml\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nSOAPAction: \"urn:x#echo\"\r\n"), std::string::npos) << request;
    // The whole text is compared, line breaks and encoding included, so a change to how the client
    // writes XML shows up here.
    EXPECT_EQ(postedBody(),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
              "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
              "<soap:Body>\n<echo xmlns=\"urn:test\">\n<text>hi</text>\n</echo>\n</soap:Body>\n</soap:Envelope>");
    // The call leaves no header behind. The quiet call further down relies on that: it goes out
    // without SOAPAction although the echo calls before it sent one.
    EXPECT_TRUE(client.extraHeader.isEmpty());

    // A new preparation starts without the earlier parameters; an operation without a
    // SOAP action goes without the header.
    client.prepareOperation("echo");
    client.executeOperation(client.operationElement);
    EXPECT_EQ(postedBody().find("<text>"), std::string::npos) << postedBody();
    client.prepareOperation("quiet");
    client.setParameter("n", "-5");
    client.executeOperation(client.operationElement);
    EXPECT_EQ(posted().find("SOAPAction"), std::string::npos) << posted();
    EXPECT_NE(postedBody().find("<quiet xmlns=\"urn:test\">\n<n>-5</n>\n</quiet>"), std::string::npos) << postedBody();
}

TEST_F(SoapCall, AnswersGiveTheResultOrTheFault)
{
    const std::string result = "result t:echoResponse";
    // A result wins over a Fault even when the Fault stands first, and a Fault is raised whether
    // the status is 200 or 500. Its children are found by local name in any order, but the result
    // must be in the declared namespace. In "no answer" nothing at all is sent, while "empty" is a
    // complete answer with a body of 0 bytes, so the two raise different exceptions.
    const struct {
        const char* name;
        std::string answer;
        std::string outcome;
    } cases[] = {
        {"result", httpAnswer(200, envelope(echoAnswer)), result},
        {"result in the default namespace",
         httpAnswer(200, envelope("<echoResponse xmlns=\"urn:test\"><text>b</text></echoResponse>")),
         "result echoResponse"},
        {"result before a Fault", httpAnswer(200, envelope("<S:Fault/>" + std::string(echoAnswer))), result},
        {"Fault at 500", httpAnswer(500, envelope("<S:Fault><faultcode>S:Server</faultcode><faultstring>denied</faultstring></S:Fault>")),
         "SoapException code=S:Server actor= string=denied detail= what=denied"},
        {"Fault children in any namespace",
         httpAnswer(200, envelope("<S:Fault><f:faultstring xmlns:f=\"urn:f\">s</f:faultstring><faultactor>a</faultactor>"
                                  "<S:faultcode>c</S:faultcode><detail>d &amp; e</detail></S:Fault>")),
         "SoapException code=c actor=a string=s detail=d & e what=s"},
        {"Fault without children", httpAnswer(500, envelope("<S:Fault/>")),
         "SoapException code= actor= string= detail= what="},
        {"neither result nor Fault", httpAnswer(200, envelope("<t:other xmlns:t=\"urn:test\"/>")), bad()},
        {"result in another namespace", httpAnswer(200, envelope("<o:echoResponse xmlns:o=\"urn:other\"/>")), bad()},
        {"no Envelope", httpAnswer(200, "<t:echoResponse xmlns:t=\"urn:test\"/>"), bad()},
        {"Envelope in another namespace",
         httpAnswer(200, "<S:Envelope xmlns:S=\"urn:other\"><S:Body>" + std::string(echoAnswer) + "</S:Body></S:Envelope>"),
         bad()},
        {"no Body",
         httpAnswer(200, "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\">" + std::string(echoAnswer) +
                             "</S:Envelope>"),
         bad()},
        {"not XML", httpAnswer(200, "garbage"), bad()},
        {"empty", httpAnswer(200, ""), bad()},
        {"no answer", "", "NoAnswerError: No Answer from SOAP-Server: " + service.url() + ": Incomplete Answer"},
        {"an answer beyond the client's bound", httpAnswer(200, envelope(std::string(echoAnswer) + std::string(4096, ' '))),
         "NoAnswerError: No Answer from SOAP-Server: " + service.url() + ": Answer too large"},
    };
    // The bound is set after the fixture has loaded the description, so it applies to the answers
    // of the calls. The last row passes it by its 4096 trailing blanks alone; without them the
    // same envelope would give a result.
    client.bodyLimit = 4096;
    for (const auto& c : cases) {
        service.setAnswer(c.answer);
        client.prepareOperation("echo");
        std::string got;
        const std::string said = outcomeOf([&] {
            // When the call raises, got stays empty and the comparison below uses the exception's
            // text; otherwise said is "ok" and got names the element that came back.
            qor::xml::Element* element = client.executeOperation(client.operationElement);
            got = "result " + bytes(element->getTag());
        });
        EXPECT_EQ(said == "ok" ? got : said, c.outcome) << c.name;
    }
}

TEST_F(SoapCall, AnOperationWithoutOutputFailsAfterSending)
{
    // The missing output is noticed after the exchange: the request reaches the server, and the
    // well-formed echoResponse it sends back cannot be matched to a declared result. A caller
    // therefore cannot take this exception to mean that nothing was sent.
    client.prepareOperation("oneWay");
    EXPECT_EQ(client.outputElement, nullptr);
    EXPECT_EQ(outcomeOf([&] { client.executeOperation(client.operationElement); }), bad());
    EXPECT_NE(postedBody().find("<oneWay xmlns=\"urn:test\" />"), std::string::npos) << postedBody();
}

TEST_F(SoapCall, AnotherRequestElementStandsInForOneCall)
{
    // other lives on the stack and takes the operation's place in the Body just for the call.
    // Afterwards its parent must be null and the envelope as before; otherwise the client would
    // keep a pointer to an object that ends with this test.
    client.prepareOperation("echo");
    client.setParameter("text", "prepared");
    qor::xml::Any other("echo");
    other.setStringAttribute("xmlns", "urn:test");
    other.addObject(new qor::xml::PCData("other"), true);
    // The envelope is remembered as text, so the later comparisons cover its whole content,
    // including the parameter "prepared".
    const std::string prepared = qor_test::describe(client.envelope.get());

    client.executeOperation(&other);
    EXPECT_NE(postedBody().find("<echo xmlns=\"urn:test\">other</echo>"), std::string::npos) << postedBody();
    EXPECT_EQ(qor_test::describe(client.envelope.get()), prepared);
    EXPECT_EQ(other.parent, nullptr);

    // An answer that is no XML makes the call raise after the exchange, which checks that the
    // envelope is also restored on the way out through an exception.
    service.setAnswer(httpAnswer(200, "garbage"));
    EXPECT_EQ(outcomeOf([&] { client.executeOperation(&other); }), bad());
    EXPECT_EQ(qor_test::describe(client.envelope.get()), prepared) << "restored when raising too";
    EXPECT_EQ(other.parent, nullptr);

    // An element that stands elsewhere cannot take the place.
    const std::size_t sent = service.server.requests().size();
    // placed already has a parent, and moving it into the envelope would take it out of holder's
    // tree. It is refused before sending, so the count of requests stays the same.
    qor::xml::Any holder("holder");
    qor::xml::Element* placed = holder.addObject(new qor::xml::Any("echo"), true);
    EXPECT_EQ(outcomeOf([&] { client.executeOperation(placed); }), bad());
    EXPECT_EQ(service.server.requests().size(), sent);
    EXPECT_EQ(qor_test::describe(client.envelope.get()), prepared);
}

// ---- Includes of the schema -----------------------------------------------------------------

const char* includedPair = R"(<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:test">)"
                           R"(<xsd:complexType name="Pair"><xsd:sequence><xsd:element name="left" type="xsd:string"/>)"
                           R"(</xsd:sequence></xsd:complexType></xsd:schema>)";

// The prefix xsd is bound by the description into which this element is spliced.
std::string include(const std::string& location) { return "<xsd:include schemaLocation=\"" + location + "\"/>"; }

// The location is resolved against the folder of the description, so "types/pair.xsd" means the
// file in its subfolder types. Pair is declared only there, and setting "pair/left" can therefore
// succeed only when the include was read.
TEST(SoapIncludes, ALocalDescriptionIncludesFilesBesideIt)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "types");
    qor_test::writeBytes(folder / "service.wsdl", description("http://127.0.0.1:1/", include("types/pair.xsd")));
    qor_test::writeBytes(folder / "types/pair.xsd", includedPair);
    SoapRequest client((folder / "service.wsdl").c_str(), "", "");
    client.prepareOperation("echo");
    EXPECT_EQ(outcomeOf([&] { client.setParameter("pair/left", "a"); }), "ok");
}

TEST(SoapIncludes, AWebDescriptionIncludesOnlyFromItsOwnPlaceWithoutItsLogin)
{
    TempFolder folder;
    qor_test::writeBytes(folder / "pair.xsd", includedPair);
    // This server would hand out a perfectly usable Pair. If an include were fetched from it, the
    // row would end in "ok" and not in the expected failure, and the request would be recorded as
    // well.
    ScriptedServer elsewhere(httpAnswer(200, includedPair));
    std::string wsdl;
    // The description comes with a cookie, so that the checks below can tell whether the client
    // passes it on to the include. wsdl is replaced between rows, when no request is under way.
    ScriptedServer server([&](int fd, const std::string& request) {
        if (request.rfind("GET /service.wsdl ", 0) == 0)
            sendAll(fd, httpAnswer(200, wsdl, "Set-Cookie: session=42\r\n"));
        else if (request.rfind("GET /types.xsd ", 0) == 0)
            sendAll(fd, httpAnswer(200, includedPair));
        else
            sendAll(fd, httpAnswer(404, "<html/>"));
    });
    const std::string url = server.url("/service.wsdl");
    const std::string bad = "BadOperationError: Bad SOAP Operation: " + url;
    // The first two rows name the same place, once relative and once in full. The next two differ
    // from the description's address in host name or port, although they lead to the same machine,
    // and the last leaves the web for a file that does exist.
    const struct {
        const char* name;
        std::string location;
        std::string outcome;
    } cases[] = {
        {"relative to the description", "types.xsd", "ok"},
        {"the same place written out", server.url("/types.xsd"), "ok"},
        {"another host", "http://localhost:" + std::to_string(elsewhere.port) + "/types.xsd", bad},
        {"another port", elsewhere.url("/types.xsd"), bad},
        {"a local file", folder / "pair.xsd", bad},
    };
    for (const auto& c : cases) {
        wsdl = description(url, include(c.location));
        // The server's record grows over all rows, so this is the index of the first request that
        // belongs to the current one.
        const std::size_t before = server.requests().size();
        SoapRequest client(url.c_str(), "anna", "secret");
        client.prepareOperation("echo");
        // The text does not depend on Pair, so it can be set in the refused rows too: a dropped
        // include costs just the types it would have brought, not the rest of the schema.
        EXPECT_EQ(outcomeOf([&] { client.setParameter("text", "t"); }), "ok") << c.name;
        EXPECT_EQ(outcomeOf([&] { client.setParameter("pair/left", "a"); }), c.outcome) << c.name;
        const std::vector<std::string> requests = server.requests();
        // The assertion stops the test before the next line could read past the end of the vector.
        // The request at index before is the one for the description, which does carry the login.
        ASSERT_GE(requests.size(), before + 1) << c.name;
        EXPECT_NE(requests[before].find("\r\nAuthorization: Basic "), std::string::npos) << c.name;
        // Whatever follows the description's request is a fetch for an include, and it must carry
        // neither the login nor the cookie, even though it goes to the same server.
        for (std::size_t i = before + 1; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].find("Authorization"), std::string::npos) << c.name << ": " << requests[i];
            EXPECT_EQ(requests[i].find("Cookie"), std::string::npos) << c.name << ": " << requests[i];
        }
    }
    EXPECT_TRUE(elsewhere.requests().empty()) << "nothing was fetched from elsewhere";
}

} // namespace
