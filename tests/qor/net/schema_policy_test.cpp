// Where the schema manager may read schemas from the web: only from the hosts the
// program allows, through the HTTP client, each location once. Python's http.server
// on loopback serves the schemas and logs every request.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "qor/exceptions.h"
#include "qor/net/http_request.h"
#include "qor/xml/parser.h"
#include "qor/xml/schema_manager.h"
#include "tests/qor/net/net_test_support.h"

namespace {

using net_test::ChildProcess;
using qor::STRING;
using qor_test::bytes;

const char* librarySchema = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="library"><xs:complexType><xs:sequence><xs:element name="book"/></xs:sequence></xs:complexType></xs:element>
</xs:schema>)";

// Two schemas that include each other; each declares one element.
const char* cycleA = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:include schemaLocation="b.xsd"/>
  <xs:element name="library"><xs:complexType><xs:sequence><xs:element ref="shelf"/></xs:sequence></xs:complexType></xs:element>
</xs:schema>)";
const char* cycleB = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:include schemaLocation="/a.xsd"/>
  <xs:element name="shelf"/></xs:schema>)";

// Includes a schema from the same server by a host name nobody allowed.
std::string reaching(int port)
{
    return R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:include schemaLocation="http://localhost:)" +
           std::to_string(port) + R"(/s.xsd"/><xs:element name="far"/></xs:schema>)";
}

class SchemaPolicy : public ::testing::Test {
protected:
    qor_test::TempFolder folder;
    std::unique_ptr<ChildProcess> server;
    std::string base;

    void SetUp() override
    {
        std::filesystem::create_directories(folder / "www");
        qor_test::writeBytes(folder / "www/s.xsd", librarySchema);
        qor_test::writeBytes(folder / "www/a.xsd", cycleA);
        qor_test::writeBytes(folder / "www/b.xsd", cycleB);
        for (int attempt = 0; attempt < 5 && !server; ++attempt) {
            const int port = net_test::freePort();
            server = std::make_unique<ChildProcess>(
                std::vector<std::string>{"python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port)},
                folder / "www", folder / "server.log");
            if (!server->listensOn(port))
                server.reset();
            else {
                base = "http://127.0.0.1:" + std::to_string(port);
                qor_test::writeBytes(folder / "www/reaching.xsd", reaching(port));
            }
        }
        ASSERT_TRUE(server) << "python3 -m http.server did not start";
    }

    // The requests the server logged for the path, after it had a moment to write them.
    int requests(const std::string& path)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::ifstream log(folder / "server.log");
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find("\"GET " + path + " ") != std::string::npos;
        return count;
    }

    // The HTTP client as the program hands it in.
    static qor::xml::WebAccess access(std::vector<STRING> hosts)
    {
        qor::xml::WebAccess web;
        web.allowedHosts = std::move(hosts);
        web.fetch = [](const STRING& url) {
            qor::net::HTTPrequest request;
            request.sendRequest("GET", url.getText(), 10240, nullptr, nullptr, 0);
            const auto& answer = request.responseCache[qor::CI_STRING(url)];
            if (answer.status != 200)
                throw qor::LibraryException("Not fetched: ", url);
            return std::string(answer.body.getStorage(), answer.body.size());
        };
        return web;
    }

    std::string validate(qor::xml::SchemaManager& manager, const std::string& schema, const std::string& content)
    {
        const std::string markup = R"(<library xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation=")" +
                                   base + schema + "\">" + content + "</library>";
        qor_test::writeBytes(folder / "doc.xml", markup);
        qor::xml::Parser parser((folder / "doc.xml").c_str());
        const auto document = parser.readFile(false);
        const std::string result = bytes(manager.validateDocument(document.get()));
        document->clearSchemaInfo();
        return result;
    }
};

TEST_F(SchemaPolicy, AHostNobodyAllowedIsNeverAsked)
{
    for (const auto& hosts : {std::vector<STRING>{}, std::vector<STRING>{"example.org", "127.0.0.2"}}) {
        qor::xml::SchemaManager manager(access(hosts));
        EXPECT_EQ(validate(manager, "/s.xsd", "<book/>"), "Schema not loaded: " + base + "/s.xsd /library[1]");
    }
    qor::xml::SchemaManager withoutFetch; // the default: nothing allowed
    EXPECT_EQ(validate(withoutFetch, "/s.xsd", "<book/>"), "Schema not loaded: " + base + "/s.xsd /library[1]");
    EXPECT_EQ(requests("/s.xsd"), 0);
}

TEST_F(SchemaPolicy, AnAllowedHostIsAskedOnceForEachLocation)
{
    qor::xml::SchemaManager manager(access({"127.0.0.1"}));
    EXPECT_EQ(validate(manager, "/s.xsd", "<book/>"), "");
    EXPECT_EQ(validate(manager, "/s.xsd", "<book/><cover/>"), "Illegal child /library[1]/cover[2]");
    EXPECT_EQ(requests("/s.xsd"), 1);
}

TEST_F(SchemaPolicy, IncludesThatIncludeEachOtherAreFetchedOnce)
{
    qor::xml::SchemaManager manager(access({"127.0.0.1"}));
    EXPECT_EQ(validate(manager, "/a.xsd", "<shelf/>"), ""); // declared by the included schema
    EXPECT_EQ(validate(manager, "/a.xsd", "<book/>"), "Illegal child /library[1]/book[1]");
    EXPECT_EQ(requests("/a.xsd"), 1);
    EXPECT_EQ(requests("/b.xsd"), 1);
}

// An include follows the same rule as a location: a host not allowed brings nothing.
TEST_F(SchemaPolicy, AnIncludeOnAHostNotAllowedIsDropped)
{
    qor::xml::SchemaManager manager(access({"127.0.0.1"}));
    // The root is declared only by the included schema.
    const std::string result = validate(manager, "/reaching.xsd", "<book/>");
    EXPECT_EQ(result, "Illegal child /library[1]/book[1]");
    EXPECT_EQ(requests("/reaching.xsd"), 1);
    EXPECT_EQ(requests("/s.xsd"), 0);
}

} // namespace
