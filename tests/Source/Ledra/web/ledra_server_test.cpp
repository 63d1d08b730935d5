// The embedded web server on both engines, against a running server on a free loopback
// port with raw sockets: the token and the Host check, the items and their answers, the
// traversal forms refused before any lookup, the export files kept inside their folder,
// the item lock, and the requests a browser or another program may send.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/web/ledra_server.h"
#include "Source/Ledra/web/web_path.h"
#include "qor/temp_dir.h"
#include "qor/vcl/query.h"
#include "qor/xml/node.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/qor/net/server_test_support.h"
#include "tests/support/stand_in_kinds.h"

namespace {

using namespace qor_test;
using qor::STRING;

// What the stand-in web folder writes and returns, set by each test.
struct ExportPlan {
    // Held for each access from the export code, which runs on the server's side while the test
    // thread sets the fields.
    std::mutex lock;
    std::string replaceWith; // a target: the page becomes a link to it
    // How long each export sleeps before it writes, so that a test can make requests long enough
    // to overlap.
    int delayMs = 0;
    std::vector<std::pair<long long, long long>> spans; // start and end of each export, ms
};
// One global, because the server loads its own folder objects and a test can't reach them to set a
// field. It outlives a test, so SetUp clears it.
ExportPlan plan;

// Milliseconds of the steady clock, so that the start and end of two exports can be compared even
// if the system time is set in between.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A web folder whose export writes a page naming the item into the private folder's
// "web/", with the menu beside a folder's page.
class StandInWebFolder : public THE_WEB_FOLDER {
public:
    using THE_WEB_FOLDER::THE_WEB_FOLDER;
    // The item's ID names the subfolder, so the index.html of one folder does not overwrite that
    // of another. The text gains " in place" when the caller did not ask for a temporary export,
    // so comparing the whole body also checks that flag.
    STRING exportFolderIndex(THE_ITEM& item, bool toTemporary, STRING& mimeType) override
    {
        const std::string folder = bytes(getTempDirectory()) + "web/" + std::to_string(item.ID);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/menu.xml") << "<menu/>";
        return page(folder + "/index.html", "index of " + bytes(item.NAME) + (toTemporary ? "" : " in place"),
                    mimeType);
    }
    // An item's page is named by its ID and ends in .html whatever the item's own extension is:
    // item 12, "page.xml", becomes web/12.html. The server therefore has to map the requested name
    // to the item and can't find the file by name.
    STRING exportItem(THE_ITEM& item, bool, STRING& mimeType) override
    {
        const std::string folder = bytes(getTempDirectory()) + "web";
        std::filesystem::create_directories(folder);
        return page(folder + "/" + std::to_string(item.ID) + ".html", "page of " + bytes(item.NAME), mimeType);
    }
    ItemIcon getBitmap() override { return ItemIcon::none; }

private:
    // Writes the file both exports return and records when the work began and ended. The plan is
    // copied under its lock and the lock is let go before the sleep; held through it, the lock
    // itself would put the exports in sequence and the overlap check would prove nothing.
    static STRING page(const std::string& path, const std::string& text, STRING& mimeType)
    {
        const long long start = nowMs();
        std::string target;
        int delay;
        {
            const std::lock_guard<std::mutex> guard(plan.lock);
            target = plan.replaceWith;
            delay = plan.delayMs;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // Clears what an earlier export left at this path. Without it a leftover link would be
        // followed and its target overwritten, and create_symlink would throw because the name
        // exists.
        std::filesystem::remove(path);
        if (target.empty())
            std::ofstream(path) << "<html><body><a href=\"page.html\">" << text << "</a></body></html>";
        else
            std::filesystem::create_symlink(target, path);
        mimeType = "text/html";
        // The span is added after the file is written, so its end covers the sleep and the
        // writing.
        const std::lock_guard<std::mutex> guard(plan.lock);
        plan.spans.emplace_back(start, nowMs());
        return path.c_str();
    }
};
constexpr int webStandInKind = 971;

// One answer, taken apart.
struct Reply {
    // Stays 0 when the answer does not begin with an HTTP/1.1 status line, for example when the
    // connection closed without one, so a comparison with a real status fails.
    int status = 0;
    std::string head; // the status line and the header lines
    std::string body;
    // The value of the first header of that name, or "(none)". The name is matched with its case
    // and with the line break before it, so "Type" does not match inside "Content-Type".
    std::string header(const std::string& name) const
    {
        const std::size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos)
            return "(none)";
        // Skips the line break, the name and ": ", which is the name's length plus 4: 12
        // characters for "Location". The last header has no line break after it in head; find then
        // returns npos, and substr stops at the end of the string.
        const std::size_t start = at + name.size() + 4;
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

// Splits at the first empty line; without one the whole text is the head and the body stays empty.
// "HTTP/1.1 " is 9 characters long, so atoi starts at the status code and stops at the space
// behind it.
Reply parse(const std::string& bytes)
{
    Reply reply;
    const std::size_t end = bytes.find("\r\n\r\n");
    reply.head = bytes.substr(0, end);
    if (end != std::string::npos)
        reply.body = bytes.substr(end + 4);
    if (bytes.rfind("HTTP/1.1 ", 0) == 0)
        reply.status = std::atoi(bytes.c_str() + 9);
    return reply;
}

// Starts a server for each test on a small tree, Company Folder / Docs / a.txt, in the database of
// the engine given as the parameter. The requests go through real sockets, while the item pointers
// belong to the test thread.
class LedraServerTest : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to leave by
        // itself before it touches the database.
        if (IsSkipped())
            return;
        // Registered before any test stores an item of this kind.
        standInKind<StandInWebFolder>(webStandInKind, "Web Stand-in", ItemKindFlags::container | ItemKindFlags::target);
        {
            const std::lock_guard<std::mutex> guard(plan.lock);
            plan.replaceWith.clear();
            plan.delayMs = 0;
            plan.spans.clear();
        }
        company = getCompanyVolume();
        docs = store(ItemKind::folder, "Docs", company->ID);
        text = newFile("a.txt", docs->ID, source("a.txt", "stored bytes\n"));
        port = static_cast<uint16_t>(net_test::freePort());
        STRING error;
        ASSERT_TRUE(server.start(port, error)) << bytes(error);
        // Built after start, which draws the token. It is the bare name=value pair, so tests can
        // put "Cookie: " before it or compare it with the start of a Set-Cookie header.
        cookie = LedraServer::cookieName(port) + "=" + LedraServer::getToken();
    }
    void TearDown() override
    {
        // The server stops first, while the rows it reads still exist. This also runs after a
        // skipped SetUp, where the server was never started. The lock time is static and would
        // otherwise carry over into the next test.
        server.stop();
        LedraServer::lockMilliseconds = LedraServer::defaultLockMilliseconds;
        FileRows::TearDown();
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    // A GET of the path with the lines given (by default the Host and the cookie).
    Reply get(const std::string& path, const std::string& lines) const
    {
        // Each line in lines must end with its own line break; the one added here is the empty
        // line that ends the header.
        return parse(server_test::exchange(port, "GET " + path + " HTTP/1.1\r\n" + lines + "\r\n", 5000).bytes);
    }
    Reply get(const std::string& path) const { return get(path, "Host: " + host() + "\r\nCookie: " + cookie + "\r\n"); }

    WebServer server;
    uint16_t port = 0;
    std::string cookie;
    ItemPointer company;
    ItemPointer docs;
    FilePointer text;
};

TEST_P(LedraServerTest, OnlyThisUsersBrowserIsAnswered)
{
    // Follows the token from the address into the cookie, then checks requests that each differ
    // from a good one, first over plain sockets and then with curl. The last part asks the system
    // which address the server listens on.
    const std::string token = LedraServer::getToken();
    ASSERT_EQ(token.size(), 64u);
    const std::string hostLine = "Host: " + host() + "\r\n";

    // The address the program opens sets the cookie and leads to the same path.
    const Reply entry = get("/?token=" + token, hostLine);
    EXPECT_EQ(entry.status, 302);
    EXPECT_EQ(entry.header("Location"), "http://" + host() + "/");
    EXPECT_EQ(entry.header("Set-Cookie"), cookie + "; Path=/; HttpOnly; SameSite=Strict");
    // Only the token leaves the query.
    EXPECT_EQ(get("/Company%20Folder/?a=1&token=" + token + "&b=2", hostLine).header("Location"),
              "http://" + host() + "/Company%20Folder/?a=1&b=2");
    EXPECT_EQ(get("/", hostLine + "Cookie: other=1; " + cookie + "\r\n").status, 200);

    // A request and its expected status; what names the row in a failure.
    struct Case {
        const char* what;
        std::string path;
        std::string lines;
        int status;
    };
    // As long as the real token, so the length can't be the reason for the refusal; the row with
    // 10 characters covers the length.
    const std::string wrong(64, '0');
    // Most rows spoil one part of a request that would otherwise pass. Browsers send a host's
    // cookies to each of its ports, which is why the cookie's name carries the port and another
    // port's cookie must not count. The Host must match in name and port, but localhost in any
    // case and [::1] are accepted beside 127.0.0.1.
    const std::vector<Case> cases = {
        {"no token", "/", hostLine, 403},
        {"a wrong token in the query", "/?token=" + wrong, hostLine, 403},
        {"a short token", "/?token=" + token.substr(0, 10), hostLine, 403},
        {"a wrong cookie", "/", hostLine + "Cookie: " + LedraServer::cookieName(port) + "=" + wrong + "\r\n", 403},
        {"another port's cookie", "/", hostLine + "Cookie: " + LedraServer::cookieName(port + 1) + "=" + token + "\r\n",
         403},
        {"a foreign host", "/", "Host: evil.example:" + std::to_string(port) + "\r\nCookie: " + cookie + "\r\n", 403},
        {"a foreign host with the token", "/?token=" + token, "Host: evil.example:" + std::to_string(port) + "\r\n",
         403},
        {"another port", "/", "Host: 127.0.0.1:" + std::to_string(port + 1) + "\r\nCookie: " + cookie + "\r\n", 403},
        {"no host", "/", "Cookie: " + cookie + "\r\n", 403},
        {"an absolute URL, which the redirect would follow", "http://evil.example/?token=" + token, hostLine, 400},
        {"localhost", "/", "Host: LocalHost:" + std::to_string(port) + "\r\nCookie: " + cookie + "\r\n", 200},
        {"[::1]", "/", "Host: [::1]:" + std::to_string(port) + "\r\nCookie: " + cookie + "\r\n", 200},
    };
    for (const Case& row : cases) {
        const Reply reply = get(row.path, row.lines);
        EXPECT_EQ(reply.status, row.status) << row.what;
        // The refusals must also carry the standard reason phrase, not just the number.
        if (row.status == 403) {
            EXPECT_EQ(reply.head.substr(0, reply.head.find("\r\n")), "HTTP/1.1 403 Forbidden") << row.what;
        }
    }

    // A browser's way, by curl: the address with the token, then the cookie it keeps.
    const std::string jar = work / "cookies";
    // Runs curl and returns the status code as text. The body goes to a file, so the pipe holds
    // only what -w prints. The address is in single quotes to keep the shell from reading "?" or
    // "&".
    const auto curl = [&](const std::string& options, const std::string& path) {
        const std::string command = "curl -s -o " + std::string(work / "body") + " -w '%{http_code}' " + options +
                                    " 'http://" + host() + path + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string code(16, '\0');
        // Cuts the buffer to the bytes read, "200" for example. If the pipe could not be opened
        // the result is empty and the comparison fails.
        code.resize(pipe ? std::fread(code.data(), 1, code.size(), pipe) : 0);
        if (pipe)
            ::pclose(pipe);
        return code;
    };
    EXPECT_EQ(curl("", "/Company%20Folder/"), "403");
    // The -b and -c options make curl keep the cookie from the redirect and send it with the
    // request that -L follows; without them the second request would arrive without a cookie and
    // get 403.
    EXPECT_EQ(curl("-L -c " + jar + " -b " + jar, "/Company%20Folder/?token=" + token), "200");
    EXPECT_NE(contentOf(work / "body").value_or("").find("Docs"), std::string::npos);
    EXPECT_EQ(curl("-b " + jar, "/Company%20Folder/Docs/a.txt"), "200");
    EXPECT_EQ(contentOf(work / "body"), "stored bytes\n");
    EXPECT_EQ(curl("-b " + jar + " -H 'Host: evil.example:" + std::to_string(port) + "'", "/"), "403");

    // The listening socket is bound to 127.0.0.1 alone.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[32];
    // The system's table shows ports as four upper-case hex digits: port 8080 gives ":1F90 ". The
    // space behind it ends the match at the end of the port.
    std::snprintf(wanted, sizeof wanted, ":%04X ", port);
    std::vector<std::string> listening;
    while (std::getline(table, line))
        if (line.find(wanted) != std::string::npos && line.find(" 0A ") != std::string::npos)
            listening.push_back(line.substr(line.find(':') + 2, 13));
    EXPECT_EQ(listening, std::vector<std::string>{"0100007F:" + std::string(wanted + 1, 4)});
}

TEST_P(LedraServerTest, APathIsAnItemOfTheTree)
{
    const FilePointer percent = newFile("100%.txt", docs->ID, source("100.txt", "a hundred"));
    // Makes a folder and a file that belong to user 2, then logs user 1 in again, since the rest
    // of the test expects that user's view of the tree.
    const ItemPointer bobs = [&] {
        logIn(2);
        const ItemPointer root = getPersonalRoot(ItemKind::personalFolder);
        newFile("secret.txt", root->ID, source("secret.txt", "bob's"));
        logIn(1);
        return root;
    }();
    resetItemCache(nullptr);

    const Reply top = get("/");
    EXPECT_EQ(top.status, 200);
    EXPECT_EQ(top.header("Content-Type"), "text/xml");
    EXPECT_NE(top.body.find("Company Folder"), std::string::npos) << top.body;
    EXPECT_NE(top.body.find("Docs"), std::string::npos) << "with its children: " << top.body;
    EXPECT_EQ(top.body.find("a.txt"), std::string::npos) << "one level: " << top.body;

    // A folder asked for without its slash is redirected, because a browser resolves relative
    // links against the last slash; without it they would point beside the folder instead of into
    // it.
    const Reply moved = get("/Company%20Folder");
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(moved.header("Location"), "http://" + host() + "/Company%20Folder/");
    const Reply folder = get("/Company%20Folder/Docs/");
    EXPECT_EQ(folder.status, 200);
    EXPECT_NE(folder.body.find("a.txt"), std::string::npos) << folder.body;

    const Reply file = get("/Company%20Folder/Docs/a.txt");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.header("Content-Type"), "text/plain");
    // "stored bytes" is 12 characters and the line break makes 13.
    EXPECT_EQ(file.header("Content-Length"), "13") << "the stored file's length";
    EXPECT_EQ(file.body, "stored bytes\n");
    EXPECT_EQ(get("/Company%20Folder/Docs/100%25.txt").body, "a hundred");
    // A large file is streamed behind its header, whole.
    std::string large(LedraServer::smallFileSize * 3 + 5, '\0');
    // The pattern repeats after 251 bytes, a prime, so a block of a power-of-two size that is
    // lost, doubled or moved changes the content. The bytes include zero and values above 127, and
    // the odd 5 bytes leave a last block that is not full.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 % 251);
    newFile("large.bin", docs->ID, source("large.bin", large));
    const Reply streamed = get("/Company%20Folder/Docs/large.bin");
    EXPECT_EQ(streamed.header("Content-Length"), std::to_string(large.size()));
    EXPECT_EQ(streamed.header("Content-Type"), "application/octet-stream");
    // Compared inside EXPECT_TRUE so that a failure prints the size and not the whole file.
    EXPECT_TRUE(streamed.body == large) << streamed.body.size() << " bytes";

    const std::string bobsPath = "/" + encodePathName(bytes(bobs->NAME));
    struct Case {
        std::string path;
        int status;
    };
    // Another user's folder and file answer 404 like a name that does not exist, so the answer
    // does not reveal that they are there. A file's name with a slash behind it is not found
    // either.
    for (const Case& row : std::vector<Case>{{"/Company%20Folder/Docs/b.txt", 404},
                                             {"/Nothing/", 404},
                                             {"/Company%20Folder/Docs/a.txt/", 404},
                                             {bobsPath + "/", 404},
                                             {bobsPath + "/secret.txt", 404},
                                             // Not a web folder: no exported names.
                                             {"/Company%20Folder/Docs/index.html", 404}})
        EXPECT_EQ(get(row.path).status, row.status) << row.path;
    (void)percent;
}

TEST_P(LedraServerTest, TraversalFormsAreRefusedBeforeAnyLookup)
{
    // Besides plain dots and empty names, the list holds escaped dots, slashes and backslashes, a
    // zero byte and a control character. The UTF-8 cases are an overlong dot (c0 ae), a surrogate
    // (ed a0 80), a value above U+10FFFF (f4 90 80 80) and a sequence cut short (e2 82). "%zz" and
    // "%4" are broken escapes.
    for (const char* path : {"/..", "/a/../b", "/a/./b", "/a//b", "/%2e%2e/x", "/%2E%2e%2fx", "/a%5c..%5cb", "/a%00b",
                             "/%c0%ae%c0%ae/x", "/a%1fb", "/%ed%a0%80", "/%f4%90%80%80", "/%e2%82", "/a%zz", "/a%4",
                             "//", "/./"}) {
        // The counters belong to the class, so they are read before each request; equal values
        // afterwards show that the path was refused while it was parsed. The request carries a
        // good cookie, so the 400 comes from the path.
        const int lookups = LedraServer::itemLookups.load();
        const int opened = LedraServer::filesOpened.load();
        const Reply reply = get(path);
        EXPECT_EQ(reply.status, 400) << path;
        EXPECT_EQ(reply.head.substr(0, reply.head.find("\r\n")), "HTTP/1.1 400 Bad Request") << path;
        EXPECT_EQ(LedraServer::itemLookups.load(), lookups) << path;
        EXPECT_EQ(LedraServer::filesOpened.load(), opened) << path;
    }
    // Decoded once: "%252e" is the name "%2e", looked up and not found.
    const int lookups = LedraServer::itemLookups.load();
    EXPECT_EQ(get("/%252e%252e/x").status, 404);
    // Shows that the counter does move for a path that passes, without which the equal values
    // above would mean little.
    EXPECT_GT(LedraServer::itemLookups.load(), lookups);
    // A folder may really be called "%2e%2e". Its address escapes each percent sign as %25, and
    // one decoding gives the name back.
    const ItemPointer odd = store(ItemKind::folder, "%2e%2e", company->ID);
    EXPECT_EQ(get("/Company%20Folder/%252e%252e/").status, 200);
}

TEST_P(LedraServerTest, AWebFoldersPagesComeFromItsExport)
{
    // Inside is an ordinary folder, but it lies below the web folder, so its page and those of its
    // files must come from the export as well.
    const ItemPointer site = store(webStandInKind, "Site", company->ID);
    const ItemPointer inside = store(ItemKind::folder, "Inside", site->ID);
    const FilePointer page = newFile("page.xml", inside->ID, source("page.xml", "<page/>"));

    const Reply index = get("/Company%20Folder/Site/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.header("Content-Type"), "text/html");
    EXPECT_EQ(index.body, "<html><body><a href=\"page.html\">index of Site</a></body></html>");
    EXPECT_EQ(get("/Company%20Folder/Site/index.html").body, index.body);
    EXPECT_EQ(get("/Company%20Folder/Site/Inside/").body,
              "<html><body><a href=\"page.html\">index of Inside</a></body></html>");
    // The page's relative link, resolved below the folder's address.
    const Reply linked = get("/Company%20Folder/Site/Inside/page.html");
    EXPECT_EQ(linked.status, 200);
    EXPECT_EQ(linked.body, "<html><body><a href=\"page.html\">page of page.xml</a></body></html>");
    // The item's own name and the exported name lead to the same page: page.xml is answered with
    // the HTML that page.html gives.
    EXPECT_EQ(get("/Company%20Folder/Site/Inside/page.xml").body, linked.body);
    // menu.xml is no item of the tree; it is found as a file the export wrote beside the index.
    // Names with neither an item nor an exported file get 404.
    const Reply menu = get("/Company%20Folder/Site/menu.xml");
    EXPECT_EQ(menu.header("Content-Type"), "text/xml");
    EXPECT_EQ(menu.body, "<menu/>");
    EXPECT_EQ(get("/Company%20Folder/Site/other.html").status, 404);
    EXPECT_EQ(get("/Company%20Folder/Site/other.txt").status, 404);

    // An export file that became a link out of the private folder is not streamed.
    const std::string outside = work / "outside.html";
    writeBytes(outside, "not for the browser");
    {
        const std::lock_guard<std::mutex> guard(plan.lock);
        plan.replaceWith = outside;
    }
    // The next export puts a link where index.html was. The unchanged counter shows that the
    // server noticed this before it opened the file.
    const int opened = LedraServer::filesOpened.load();
    const Reply refused = get("/Company%20Folder/Site/");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body.find("not for the browser"), std::string::npos);
    EXPECT_EQ(LedraServer::filesOpened.load(), opened);
    (void)page;
}

TEST_P(LedraServerTest, AWebSiteFoldersExportIsServed)
{
    // The web folder of web publishing, without a local directory: its pages are made
    // in the private temporary folder when they are asked for.
    const ItemPointer site = store(ItemKind::webFolder, "Real Site", company->ID);
    const FilePointer notes = newFile("notes.txt", site->ID, source("notes.txt", "the notes"));
    const Reply index = get("/Company%20Folder/Real%20Site/");
    EXPECT_EQ(index.status, 200) << index.body;
    EXPECT_EQ(index.header("Content-Type"), "text/xml");
    EXPECT_NE(index.body.find("name=\"Real Site\""), std::string::npos) << index.body;
    EXPECT_NE(index.body.find("notes.txt"), std::string::npos) << index.body;
    const Reply page = get("/Company%20Folder/Real%20Site/notes.txt");
    EXPECT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.header("Content-Type"), "text/plain");
    EXPECT_EQ(page.body, "the notes");
    (void)notes;

    // A translation's page is named after its document; without a stylesheet it is
    // the translation's copy.
    run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'xml', 'text/xml' )");
    // The translation is made but not yet saved, because its source file has to be set before save
    // stores it. The cast is to a reference, so an item that is no file throws here instead of
    // going on with a null pointer.
    const ItemPointer manual = store(ItemKind::multiLanguageDoc, "manual.xml", site->ID);
    const ItemPointer german = make(ItemKind::translation, "_de", manual->ID);
    dynamic_cast<THE_FILE&>(*german).sourcePath = source("de.xml", "<page>Auf Deutsch</page>").c_str();
    german->save();
    const Reply translated = get("/Company%20Folder/Real%20Site/manual_de.xml");
    EXPECT_EQ(translated.status, 200) << translated.body;
    // A prefix test: rfind from position 0 gives 0 only if the body begins with this text. The
    // copy goes on with a language element, so the whole body is not compared.
    EXPECT_EQ(translated.body.rfind("<page>Auf Deutsch<language", 0), 0u) << translated.body;
    // The suffix goes between name and extension: "manual.xml" and "_de" give "manual_de.xml". The
    // wrong extension, a language without a translation and a suffix behind the extension must not
    // be found.
    for (const char* other : {"manual_de.html", "manual_fr.xml", "manual.xml_de"})
        EXPECT_EQ(get(std::string("/Company%20Folder/Real%20Site/") + other).status, 404) << other;
}

TEST_P(LedraServerTest, TheItemLockSerialisesRequests)
{
    // Shortened so that the request which has to give up does so quickly.
    LedraServer::lockMilliseconds = 200;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // A thread of its own holds the lock, and the same thread releases it. The test waits for held
    // before it sends the request, otherwise the request could take the lock first and succeed.
    std::thread holder([&] {
        LedraServer::itemLock().lock(qor::INFINITE);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        LedraServer::itemLock().unlock();
    });
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    const Reply late = get("/");
    const auto waited = std::chrono::steady_clock::now() - start;
    release = true;
    holder.join();
    EXPECT_EQ(late.status, 500);
    EXPECT_NE(late.body.find("Timeout"), std::string::npos) << late.body;
    // Ten milliseconds below the set time, to allow for the rounding of timers. The wait shows
    // that the request did queue for the lock and was not turned away at once.
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_EQ(get("/").status, 200) << "free again";

    // Two slow requests: the second export starts after the first has ended.
    LedraServer::lockMilliseconds = LedraServer::defaultLockMilliseconds;
    store(webStandInKind, "Slow", company->ID);
    {
        const std::lock_guard<std::mutex> guard(plan.lock);
        // Long enough that two requests sent together would overlap if nothing kept them apart.
        plan.delayMs = 300;
    }
    Reply first;
    Reply second;
    std::thread one([&] { first = get("/Company%20Folder/Slow/"); });
    std::thread two([&] { second = get("/Company%20Folder/Slow/"); });
    one.join();
    two.join();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(second.status, 200);
    // Both clients have their answers by now, so both exports have added their spans. This is an
    // ASSERT because the next check indexes the two entries.
    ASSERT_EQ(plan.spans.size(), 2u);
    // The later start must not lie before the earlier end. Spans of 0-300 and 300-600 pass, since
    // 300 >= 300; 0-300 and 10-310 fail, since 10 < 300. The order in which the two were served
    // does not matter.
    EXPECT_GE(std::max(plan.spans[0].first, plan.spans[1].first), std::min(plan.spans[0].second, plan.spans[1].second))
        << "overlapping exports";
}

TEST_P(LedraServerTest, BadRequestsLeaveTheServerServing)
{
    const std::string lines = "Host: " + host() + "\r\nCookie: " + cookie + "\r\n";
    // A normal request must succeed within a second, so a worker still busy with the bad request
    // before it shows up as well as one that has ended.
    const auto servedSoon = [&](const char* what) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(get("/").status, 200) << "after " << what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "after " << what;
    };
    // Status 431 means that the request header is too large.
    EXPECT_EQ(get("/" + std::string(10 * 1024, 'a')).status, 431);
    servedSoon("a long request line");
    EXPECT_EQ(parse(server_test::exchange(port, "GET / HTTP/1.1\r\n" + lines + "Content-Length: 5\r\n\r\nhello").bytes)
                  .status,
              200);
    servedSoon("a body on GET");
    // HEAD is answered with 501, not implemented, instead of being treated as a GET.
    EXPECT_EQ(parse(server_test::exchange(port, "HEAD / HTTP/1.1\r\n" + lines + "\r\n").bytes).status, 501);
    servedSoon("a HEAD");
    // 1,000 times "/s" is 2,000 characters, well below the 10 KB refused above, so this path
    // reaches the lookup and ends in 404.
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "/s";
    EXPECT_EQ(get(deep).status, 404);
    servedSoon("a path of 1,000 segments");
    // These connections send nothing and stay open during the check, so the server must not wait
    // for one of them before it serves the next. They are closed afterwards so that the test leaks
    // no descriptors.
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i)
        idle.push_back(net_test::connectTo(port));
    servedSoon("100 idle connections");
    for (const int fd : idle)
        if (fd >= 0)
            ::close(fd);
}

TEST_P(LedraServerTest, TheServerStartsStopsAndNamesItsItems)
{
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(server.getAddress(), "http://127.0.0.1:" + std::to_string(port) + "/");
    // Kept as a copy, because getToken changes below: it is empty after the failed start and new
    // after the restart.
    const std::string token = LedraServer::getToken();
    // A folder's address ends with a slash before the query and a file's does not, which spares
    // the browser the redirect.
    EXPECT_EQ(server.addressOf(*docs), "http://127.0.0.1:" + std::to_string(port) + "/Company%20Folder/Docs/?token=" + token);
    EXPECT_EQ(server.addressOf(*text),
              "http://127.0.0.1:" + std::to_string(port) + "/Company%20Folder/Docs/a.txt?token=" + token);

    // A second server on the same port cannot listen.
    WebServer other;
    STRING error;
    EXPECT_FALSE(other.start(port, error));
    EXPECT_EQ(bytes(error).rfind("Listen failed", 0), 0u) << bytes(error);
    EXPECT_NE(bytes(error).find("in use"), std::string::npos) << bytes(error);
    EXPECT_FALSE(other.isRunning());
    EXPECT_EQ(LedraServer::getToken(), std::string()) << "the failed start took the token";

    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(net_test::canConnect(port));
    // The same object starts again on the same port, so stop must have released the socket. The
    // fixture's cookie still holds the first token, which is why the last request gets 403.
    ASSERT_TRUE(server.start(port, error));
    EXPECT_NE(LedraServer::getToken(), token) << "each start draws a new token";
    EXPECT_EQ(get("/").status, 403) << "the old cookie is no longer good";
}

TEST_P(LedraServerTest, TheServersItemsStayOutOfTheSharedCache)
{
    // Starts from an empty cache, so an entry found below could only come from the server's
    // requests. findCachedItem gives -1 for an item that is not there.
    resetItemCache(nullptr);
    EXPECT_EQ(get("/Company%20Folder/Docs/a.txt").body, "stored bytes\n");
    EXPECT_EQ(get("/Company%20Folder/Docs/").status, 200);
    EXPECT_EQ(findCachedItem(docs->ID), -1);
    EXPECT_EQ(findCachedItem(text->ID), -1);
    EXPECT_EQ(findCachedItem(company->ID), -1);

    // What this thread loaded is not what the server reads.
    const ItemPointer shown = loadItem(docs->ID);
    ASSERT_TRUE(shown);
    EXPECT_EQ(get("/Company%20Folder/Docs/").status, 200);
    EXPECT_EQ(findCachedObject(docs->ID).get(), shown.get());
    EXPECT_FALSE(shown->childrenLoaded) << "the server listed the children of its own object";
    EXPECT_EQ(findCachedItem(text->ID), -1);

    // A thread's own cache while it lives, the shared one again afterwards.
    {
        // While this object lives, lookups on this thread use its cache, so Docs is not found at
        // first and loadItem makes a second object. When the scope ends, the shared cache gives
        // back the first.
        const ThreadItemCache own;
        EXPECT_EQ(findCachedItem(docs->ID), -1);
        const ItemPointer again = loadItem(docs->ID);
        EXPECT_NE(again.get(), shown.get());
        EXPECT_EQ(findCachedObject(docs->ID).get(), again.get());
    }
    EXPECT_EQ(findCachedObject(docs->ID).get(), shown.get());
}

// The worker keeps what it read from one request to the next; a change that the GUI
// thread or another client commits shows in the very next answer all the same, each
// case asked once before its change so that the worker holds what it changes.
TEST_P(LedraServerTest, AChangeCommittedElsewhereShowsInTheNextAnswer)
{
    const ItemPointer bobs = [&] {
        logIn(2);
        const ItemPointer root = getPersonalRoot(ItemKind::personalFolder);
        logIn(1);
        return root;
    }();
    const ItemPointer other = store(ItemKind::folder, "Other", company->ID);
    const FilePointer moved = newFile("m.txt", other->ID, source("m.txt", "moved bytes"));
    const std::string second = source("second.txt", "second bytes\n");
    // Another client: the connection of a thread of its own.
    const auto elsewhere = [](const std::string& sql) {
        std::thread client([&] {
            qor::vcl::Query change(TLedraDataModule::databaseName, sql.c_str());
            change.execute();
        });
        client.join();
    };
    const std::string docsPath = "/Company%20Folder/Docs/";
    struct Case {
        const char* what;
        std::string path;
        std::function<void()> change;
        int status;
        std::string body; // what the answer holds
    };
    // The rows depend on their order: a.txt gets its second version, becomes b.txt, then c.txt,
    // and still answers with the second version's bytes. The row that takes the rights to Docs
    // comes last, because nothing below that folder can be read afterwards.
    const std::vector<Case> cases = {
        {"a new version through the GUI thread's item", docsPath + "a.txt",
         [&] { text->addVersion(second.c_str(), "the second"); }, 200, "second bytes\n"},
        {"a child made where a name was missing", docsPath + "new.txt",
         [&] { newFile("new.txt", docs->ID, source("new.txt", "new bytes")); }, 200, "new bytes"},
        {"a folder's new child in its listing", docsPath, [&] { newFile("late.txt", docs->ID); }, 200, "late.txt"},
        {"renamed through the GUI thread's item", docsPath + "a.txt",
         [&] {
             text->setName("b.txt");
             text->save();
         },
         404, ""},
        {"renamed by another client to a name that was missing", docsPath + "c.txt",
         [&] { elsewhere("update item_tree set name = 'c.txt' where id = " + std::to_string(text->ID)); }, 200,
         "second bytes\n"},
        {"moved away by another client", "/Company%20Folder/Other/m.txt",
         [&] {
             elsewhere("update item_tree set parentid = " + std::to_string(bobs->ID) + " where id = " +
                       std::to_string(moved->ID));
         },
         404, ""},
        {"the rights taken by another client", docsPath,
         [&] {
             elsewhere("update item_tree set permission_id = " + std::to_string(bobs->ID) + " where id = " +
                       std::to_string(docs->ID));
         },
         404, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        get(row.path);
        row.change();
        const Reply reply = get(row.path);
        EXPECT_EQ(reply.status, row.status);
        // An empty body means that only the status is checked, as in the rows that end in 404.
        if (!row.body.empty()) {
            EXPECT_NE(reply.body.find(row.body), std::string::npos) << reply.body;
        }
    }
}

// The GUI thread loads and shows items while eight clients fetch pages; run under
// ThreadSanitizer as well.
class LedraServerThreads : public LedraServerTest {};

TEST_P(LedraServerThreads, TheGuiThreadLoadsWhileClientsFetch)
{
    const ItemPointer site = store(webStandInKind, "Site", company->ID);
    for (int i = 0; i < 5; ++i)
        newFile(("f" + std::to_string(i) + ".txt").c_str(), docs->ID, source("f.txt", std::string(4096, 'x')));
    // One deadline for the clients and the loop below, so both sides stay busy over the same
    // stretch of time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::vector<std::string> paths = {"/", "/Company%20Folder/Docs/", "/Company%20Folder/Docs/a.txt",
                                            "/Company%20Folder/Docs/f3.txt", "/Company%20Folder/Site/"};
    std::atomic<int> served{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    // Client c begins at path c, modulo 5, so different pages are fetched at the same moment:
    // client 3 starts with f3.txt and client 5 with "/" again. The clients only read the fixture's
    // members, and the counters are atomic.
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            for (std::size_t i = static_cast<std::size_t>(c); std::chrono::steady_clock::now() < until; ++i) {
                const Reply reply = get(paths[i % paths.size()]);
                ++(reply.status == 200 ? served : failed);
            }
        });
    int shown = 0;
    while (std::chrono::steady_clock::now() < until) {
        // Emptied in each round, so that loadItem builds a new object from the database while the
        // server is reading.
        resetItemCache(nullptr);
        const ItemPointer folder = loadItem(docs->ID);
        folder->loadChildren();
        // The five files made above and a.txt from SetUp.
        EXPECT_EQ(folder->children.size(), 6u);
        // The result is not looked at; building it is the work that has to run beside the server's
        // own.
        const std::unique_ptr<qor::xml::Element> xml = folder->toXml(1, 0);
        EXPECT_EQ(bytes(getItemPath(*folder->children[0])).rfind("\\Company Folder\\Docs\\", 0), 0u);
        ++shown;
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(failed.load(), 0);
    // With eight clients, more than 8 answers mean that at least one client was served twice.
    EXPECT_GT(served.load(), 8);
    EXPECT_GT(shown, 1);
    (void)site;
}

// A derived fixture needs its own instantiation, and it does not run the base fixture's tests
// again. The separate suite name also lets a test filter pick this long test alone.
INSTANTIATE_TEST_SUITE_P(Engines, LedraServerThreads, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

INSTANTIATE_TEST_SUITE_P(Engines, LedraServerTest, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

// ---- The path alone ----

TEST(WebPath, DecodesOnceAndSplitsIntoNames)
{
    struct Case {
        const char* path;
        std::vector<std::string> names;
    };
    // The root is one empty name, and a slash at the end adds an empty last name, which tells
    // "/a/" from "/a". A plus sign stays a plus and is not read as a space. Three dots are an
    // ordinary name, unlike one or two.
    for (const Case& row : std::vector<Case>{{"/", {""}},
                                             {"/a", {"a"}},
                                             {"/a/", {"a", ""}},
                                             {"/Company%20Folder/b%2Bc+d", {"Company Folder", "b+c+d"}},
                                             {"/%252e%252e/x", {"%2e%2e", "x"}},
                                             {"/100%25.txt", {"100%.txt"}},
                                             {"/%C3%A9t%C3%A9", {"\xc3\xa9t\xc3\xa9"}},
                                             {"/...", {"..."}}}) {
        WebPath path;
        ASSERT_TRUE(parseWebPath(row.path, path)) << row.path;
        EXPECT_EQ(path.names, row.names) << row.path;
    }
    WebPath path;
    // A path must begin with a slash; an empty one is refused too.
    EXPECT_FALSE(parseWebPath("", path));
    EXPECT_FALSE(parseWebPath("a/b", path));
    // The percent sign, space, slash and backslash are escaped with upper-case hex digits, while
    // "~", "-", "." and "_" stay. A slash within a name thus can't be taken for a separator.
    EXPECT_EQ(encodePathName("100% a/b\\c~-._"), "100%25%20a%2Fb%5Cc~-._");
}

} // namespace
