#pragma once
// The embedded web server: the repository tree for the user's own browser, with the
// logged-in user's rights. It runs on the loopback address with one worker thread.
//
// Only this user's browser is answered: each start draws a random token, which the
// address the program opens carries in its query; the server answers that with a
// redirect to the same path that sets the token as an HttpOnly, SameSite=Strict
// cookie, and serves nothing without the token (403). The Host header must name the
// loopback address with the server's port (403 otherwise), so that no foreign page can
// point a browser at it under a name of its own.
//
// A URL's path, decoded once, is a repository path from the volume roots down ("/"
// alone: the company volume); a container's address ends with '/'. Every traversal
// form is refused with 400 before an item is looked up (web_path.h). Files are
// streamed only from the private temporary folder's "web/" (the export's pages) and
// from the storage folder, once their resolved path lies inside one of them.
//
// Requests are serialised by the server's own item lock, which no other code takes;
// one that does not get it within the limit gets 500 "Timeout". The worker loads its
// items into a cache of its own on its own database connection, so that no item object
// is shared with the GUI thread. It keeps them, and the children it found by name, from
// one request to the next only while the database's change mark (qor/vcl/change_mark.h)
// and the logged-in user stay the same: a change that the GUI or another client
// committed shows in the next answer.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Source/Ledra/repository/items/item.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "qor/locker.h"
#include "qor/net/http_server.h"
#include "qor/net/socket_server.h"

struct WebPath;

class LedraServer : public qor::net::HTTPserverBase {
public:
    LedraServer();
    ~LedraServer() override;

    static constexpr uint16_t defaultPort = 12345;
    static constexpr uint32_t defaultLockMilliseconds = 600000;
    // A stored or exported file up to this size is sent with its header in one piece;
    // a larger one is streamed behind it.
    static constexpr int64_t smallFileSize = 64 * 1024;
    // How long a request waits for the item lock; tests shorten it.
    static std::atomic<uint32_t> lockMilliseconds;
    // The lock that serialises the requests.
    static qor::Locker& itemLock();

    // The token of the running server (64 hexadecimal digits); empty: nothing is served.
    static void setToken(const std::string& token);
    static std::string getToken();
    // The cookie that carries it: one name per port, so that servers on two ports do
    // not take each other's.
    static std::string cookieName(uint16_t port);

    // How often requests looked up an item and opened a file to stream, for the tests.
    static std::atomic<int> itemLookups;
    static std::atomic<int> filesOpened;

    int32_t handleGet(const qor::STRING& url) override;

private:
    struct Kept;

    // The worker's kept items, emptied first when the database or the user changed
    // since the last request or when it has grown too large.
    KeptItemCache& keptItems();
    // loadChildByName, remembered with the kept items.
    ItemPointer childByName(int32_t parentId, const std::string& name);
    // The answer once the peer passed the checks and the lock is held.
    int32_t answerItem(const std::string& rawPath, const WebPath& path);
    // The item of the names (all, or all but the last), or null when one is missing or
    // grants the user no right.
    ItemPointer lookUp(const WebPath& path, std::size_t count);
    // The translation below a multi-language document in the folder whose exported page
    // has the name but for its extension, or null.
    ItemPointer translationNamed(THE_ITEM& folder, const std::string& name);
    // The item's XML with its children, as "text/xml".
    int32_t answerXml(THE_ITEM& item);
    // The page an export function wrote, or the exported name's, streamed.
    int32_t answerExport(const qor::STRING& file, const qor::STRING& mimeType);
    // The file streamed after the status line and the headers, once its resolved path
    // lies inside the folder; 403 when it does not, 404 when it is missing.
    int32_t streamFile(const qor::STRING& file, const std::string& folder, const qor::STRING& mimeType);
    int32_t refuseWith(int32_t status, const char* text);

    std::unique_ptr<Kept> kept;
};

// The program's server: started and stopped by the web server window and the
// "Browser..." action, on the GUI thread.
class WebServer {
public:
    WebServer();
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Opens the port with a new token unless the server runs already; false, with
    // "Listen failed" and the system's text, when the port cannot be opened.
    bool start(uint16_t port, qor::STRING& error);
    // Closes the port; requests in progress finish first.
    void stop();
    bool isRunning() const;
    // The port it listens on; 0 when stopped.
    uint16_t getPort() const;
    // "http://127.0.0.1:<port>/"
    std::string getAddress() const;
    // The item's address with the token in its query, for the browser:
    // "http://127.0.0.1:<port>/<names>?token=..."; a container's ends with '/'.
    std::string addressOf(const THE_ITEM& item) const;

private:
    std::unique_ptr<qor::net::SocketServer<LedraServer>> server;
    uint16_t port = 0;
};

// The one server of the program.
WebServer& webServer();
