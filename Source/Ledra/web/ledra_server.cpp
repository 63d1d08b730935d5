#include "Source/Ledra/web/ledra_server.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/files/web_file_page.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/repository_database.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "Source/Ledra/web/web_path.h"
#include "qor/crypto/user_protection.h"
#include "qor/temp_dir.h"
#include "qor/vcl/change_mark.h"
#include "qor/vcl/users.h"
#include "qor/xml/node.h"

using qor::STRING;

namespace {

std::mutex tokenLock;
std::string currentToken;

// Equal texts, compared in a time that does not tell where they differ.
bool sameSecret(const std::string& given, const std::string& secret)
{
    if (given.size() != secret.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether the Host header names the loopback address with the server's port.
bool isLoopbackHost(const std::string& host, uint16_t port)
{
    const std::string suffix = ":" + std::to_string(port);
    const std::string name = lowerCase(host);
    for (const char* loopback : {"127.0.0.1", "localhost", "[::1]"})
        if (name == loopback + suffix)
            return true;
    return false;
}

// The value of the named cookie in a Cookie header; empty when it is not there.
std::string cookieValue(const std::string& header, const std::string& name)
{
    std::size_t start = 0;
    while (start <= header.size()) {
        const std::size_t end = std::min(header.find(';', start), header.size());
        const std::string pair = trimmed(header.substr(start, end - start));
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.substr(0, equals) == name)
            return pair.substr(equals + 1);
        start = end + 1;
    }
    return std::string();
}

// The path below the folder after both are resolved (links followed); false when
// either does not exist or the file lies outside.
bool resolveInside(const std::string& file, const std::string& folder, std::filesystem::path& resolved)
{
    std::error_code failed;
    const std::filesystem::path base = std::filesystem::canonical(folder, failed);
    if (failed)
        return false;
    resolved = std::filesystem::canonical(file, failed);
    if (failed)
        return false;
    const auto [baseEnd, fileAt] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
    return baseEnd == base.end() && fileAt != resolved.end();
}

std::string text(const STRING& value) { return std::string(value.getText(), static_cast<std::size_t>(value.getLength())); }

// The folder the export functions write into with the temporary flag.
std::string exportFolder() { return text(getTempDirectory()) + "web"; }

bool isContainer(const THE_ITEM& item) { return (item.kindFlags & ItemKindFlags::container) != 0; }

// Whether the item is a web folder or lies in one.
bool inWebFolder(const THE_ITEM& item)
{
    return dynamic_cast<const THE_WEB_FOLDER*>(&item) != nullptr || findWebFolderAbove(item) != nullptr;
}

} // namespace

// What a worker keeps between requests while the database and the user stay the same.
struct LedraServer::Kept {
    // Beyond these the kept items are dropped, so that a long browse of a large
    // repository does not keep all of it.
    static constexpr uint32_t itemLimit = 20000;
    static constexpr std::size_t childLimit = 20000;

    KeptItemCache items;
    // The change mark and the user that they were read under.
    std::string readUnder;
    // The answers of loadChildByName by parent id and name (null: no such child).
    std::map<std::pair<int32_t, std::string>, ItemPointer> children;

    void clear()
    {
        children.clear();
        items.clear();
    }
};

LedraServer::LedraServer() = default;

LedraServer::~LedraServer() = default;

std::atomic<uint32_t> LedraServer::lockMilliseconds{LedraServer::defaultLockMilliseconds};
std::atomic<int> LedraServer::itemLookups{0};
std::atomic<int> LedraServer::filesOpened{0};

qor::Locker& LedraServer::itemLock()
{
    static qor::Locker lock;
    return lock;
}

void LedraServer::setToken(const std::string& token)
{
    const std::lock_guard<std::mutex> guard(tokenLock);
    currentToken = token;
}

std::string LedraServer::getToken()
{
    const std::lock_guard<std::mutex> guard(tokenLock);
    return currentToken;
}

std::string LedraServer::cookieName(uint16_t port) { return "LedraToken" + std::to_string(port); }

int32_t LedraServer::refuseWith(int32_t status, const char* statusText)
{
    response.statusText = statusText;
    // A browser shows the word rather than a blank page.
    response.message = statusText;
    return status;
}

int32_t LedraServer::handleGet(const STRING& url)
{
    // The Host first: a redirect below names it.
    const std::string host = text(request.headers.getOrCreateField(qor::CI_STRING("host")).value.toString());
    if (!isLoopbackHost(host, port))
        return refuseWith(403, "Forbidden");

    const std::string address = text(url);
    const std::size_t mark = address.find('?');
    const std::string rawPath = address.substr(0, mark);
    const std::string query = mark == std::string::npos ? std::string() : address.substr(mark + 1);
    const std::string token = getToken();
    if (token.empty())
        return refuseWith(403, "Forbidden");
    // Only a path on this host: an absolute URL would make the redirect below lead
    // elsewhere.
    if (rawPath.empty() || rawPath[0] != '/')
        return refuseWith(400, "Bad Request");

    // A token in the query is answered by the same address without it, with the cookie.
    std::string given;
    bool tokenInQuery = false;
    std::string rest;
    for (std::size_t start = 0; start <= query.size() && !query.empty();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        if (pair.rfind("token=", 0) == 0) {
            tokenInQuery = true;
            given = pair.substr(6);
        } else {
            rest += (rest.empty() ? "" : "&") + pair;
        }
        start = end + 1;
    }
    if (tokenInQuery) {
        if (!sameSecret(given, token))
            return refuseWith(403, "Forbidden");
        response.cookies.setField(cookieName(port).c_str(), token.c_str());
        response.cookieAttributes = "Path=/; HttpOnly; SameSite=Strict";
        response.status = 302;
        redirect((rawPath + (rest.empty() ? "" : "?" + rest)).c_str());
        return response.status;
    }
    const std::string cookies = text(request.headers.getOrCreateField(qor::CI_STRING("cookie")).value.toString());
    if (!sameSecret(cookieValue(cookies, cookieName(port)), token))
        return refuseWith(403, "Forbidden");

    WebPath path;
    if (!parseWebPath(rawPath, path))
        return refuseWith(400, "Bad Request");

    const qor::LockGuard locked(itemLock(), lockMilliseconds.load());
    if (!locked.isLocked()) {
        response.message = "Timeout";
        return 500;
    }
    try {
        const ThreadItemCache ownItems(keptItems());
        try {
            return answerItem(rawPath, path);
        } catch (...) {
            // What a failed answer left half done is not kept.
            kept->clear();
            throw;
        }
    } catch (const std::exception& failure) {
        response = qor::net::HTTPserverResponse();
        response.message = failure.what();
        return 500;
    }
}

KeptItemCache& LedraServer::keptItems()
{
    if (!kept)
        kept = std::make_unique<Kept>();
    // Read before anything is loaded: what is loaded after it is at least as new, and
    // a change committed meanwhile moves the next request's mark.
    const qor::vcl::UserOrGroup& user = qor::vcl::currentUser;
    const std::string readUnder = text(qor::vcl::changeMark(repositoryDatabaseName)) + " user " +
                                  std::to_string(user.id) + " " + std::to_string(user.permissions) + " " +
                                  text(user.groups);
    if (readUnder != kept->readUnder || kept->items.size() > Kept::itemLimit ||
        kept->children.size() > Kept::childLimit) {
        kept->clear();
        kept->readUnder = readUnder;
    }
    return kept->items;
}

ItemPointer LedraServer::childByName(int32_t parentId, const std::string& name)
{
    const auto key = std::make_pair(parentId, name);
    const auto known = kept->children.find(key);
    if (known != kept->children.end())
        return known->second;
    ItemPointer child = loadChildByName(parentId, STRING(name.c_str()));
    kept->children.emplace(key, child);
    return child;
}

ItemPointer LedraServer::lookUp(const WebPath& path, std::size_t count)
{
    ++itemLookups;
    if (count == 0) {
        ItemPointer company = getCompanyVolume();
        return company && company->permissions != 0 ? company : nullptr;
    }
    ItemPointer item;
    int32_t parentId = -1;
    // Names compare as loadItemByPath compares them: trimmed, as the database does.
    for (std::size_t i = 0; i < count; ++i) {
        STRING name(path.names[i].c_str());
        name.stripBlanks();
        item = childByName(parentId, text(name));
        if (!item || item->permissions == 0)
            return nullptr;
        parentId = item->ID;
    }
    return item;
}

int32_t LedraServer::answerItem(const std::string& rawPath, const WebPath& path)
{
    const bool slash = path.endsWithSlash();
    const std::size_t count = path.names.size() - (slash ? 1 : 0);
    const ItemPointer item = lookUp(path, count);
    STRING mimeType;
    if (!item) {
        // Inside a web folder, a last name that names no item is an exported name.
        if (slash || count < 1)
            return 404;
        const ItemPointer folder = lookUp(path, count - 1);
        if (!folder || !isContainer(*folder) || !inWebFolder(*folder))
            return 404;
        const std::string& name = path.names[count - 1];
        if (name == "index.html")
            return answerExport(generateWebFolderPage(*folder, true, mimeType), mimeType);
        if (name == "menu.xml") {
            // The folder's page is written with its menu beside it.
            const std::string page = text(generateWebFolderPage(*folder, true, mimeType));
            if (page.empty())
                return 404;
            const std::string menu = (std::filesystem::path(page).parent_path() / "menu.xml").string();
            return answerExport(menu.c_str(), "text/xml");
        }
        ItemPointer document;
        const std::string html = ".html";
        if (name.size() > html.size() && name.compare(name.size() - html.size(), html.size(), html) == 0) {
            WebPath source = path;
            source.names[count - 1] = name.substr(0, name.size() - html.size()) + ".xml";
            document = lookUp(source, count);
        }
        if (document)
            return answerExport(generateWebFilePage(*document, true, mimeType), mimeType);
        const ItemPointer translation = translationNamed(*folder, name);
        if (!translation)
            return 404;
        // Only under the name the export gave its page.
        const STRING page = generateWebFilePage(*translation, true, mimeType);
        if (std::filesystem::path(text(page)).filename() != name)
            return 404;
        return answerExport(page, mimeType);
    }
    if (isContainer(*item)) {
        if (!slash) {
            // So that the relative links of its page resolve below it.
            response.status = 301;
            redirect((rawPath + "/").c_str());
            return response.status;
        }
        if (inWebFolder(*item))
            return answerExport(generateWebFolderPage(*item, true, mimeType), mimeType);
        return answerXml(*item);
    }
    if (slash)
        return 404;
    if (inWebFolder(*item))
        return answerExport(generateWebFilePage(*item, true, mimeType), mimeType);
    if (auto* file = dynamic_cast<THE_FILE*>(item.get())) {
        const STRING stored = getStoragePath(*file, 0);
        if (stored.isEmpty())
            return 404;
        return streamFile(stored, text(storageRoot()), file->mimeType);
    }
    return answerXml(*item);
}

ItemPointer LedraServer::translationNamed(THE_ITEM& folder, const std::string& name)
{
    // The export names a translation's page after its document, in the document's
    // folder: "manual_de.html" for "_de" of "manual.xml" (its copy "manual_de.xml"
    // without a stylesheet); the name's extension is the caller's to check.
    const std::string directory = exportFolder() + "/";
    const ItemList documents = folder.loadChildren();
    for (uint32_t i = 0; i < documents.size(); ++i) {
        if (!dynamic_cast<THE_LANGUAGE_DOC*>(documents[i].get()))
            continue;
        const ItemList translations = documents[i]->loadChildren();
        for (uint32_t j = 0; j < translations.size(); ++j) {
            auto* translation = dynamic_cast<THE_LANGUAGE_ITEM*>(translations[j].get());
            if (!translation)
                continue;
            const std::filesystem::path local = text(translation->makeLocalPath(directory.c_str()));
            if (local.filename().stem() == std::filesystem::path(name).stem())
                return translations[j];
        }
    }
    return nullptr;
}

int32_t LedraServer::answerXml(THE_ITEM& item)
{
    const std::unique_ptr<qor::xml::Element> element = item.toXml(1, 0);
    const STRING xml = element->generateWithHeader("", "");
    for (int i = 0; i < xml.getLength(); ++i)
        response.body.elementAt(static_cast<uint32_t>(i)) = xml.getText()[i];
    response.contentType = "text/xml";
    return 200;
}

int32_t LedraServer::answerExport(const STRING& file, const STRING& mimeType)
{
    if (file.isEmpty())
        return 404;
    return streamFile(file, exportFolder(), mimeType);
}

int32_t LedraServer::streamFile(const STRING& file, const std::string& folder, const STRING& mimeType)
{
    std::error_code failed;
    if (!std::filesystem::exists(std::filesystem::symlink_status(text(file), failed)))
        return 404;
    std::filesystem::path resolved;
    if (folder.empty() || !resolveInside(text(file), folder, resolved) ||
        !std::filesystem::is_regular_file(resolved, failed))
        return refuseWith(403, "Forbidden");
    std::ifstream input(resolved, std::ios::binary);
    if (!input)
        return 404;
    ++filesOpened;
    // The length of the file as it is open: what follows is exactly that many bytes, so
    // that a client tells a whole answer from one cut off.
    input.seekg(0, std::ios::end);
    std::streamoff left = input.tellg();
    input.seekg(0, std::ios::beg);
    if (left < 0 || !input)
        return 404;
    response.status = 200;
    response.contentType = mimeType.isEmpty() ? STRING("application/octet-stream") : mimeType;
    response.body = qor::ArrayOfData();
    if (left > 0 && left <= smallFileSize) {
        // A small file goes out with its header in one piece.
        response.body.setCapacity(static_cast<uint32_t>(left) + 1, true);
        if (!input.read(response.body.getStorage(), left))
            return 404;
        response.body.elementAt(static_cast<uint32_t>(left - 1));
        return 200;
    }
    // The base's header ends at the Content-Type line when the body is empty.
    sendResponse();
    std::ostream stream(this);
    stream << "Content-Length: " << left << response.lineEnd << response.lineEnd;
    char piece[65536];
    while (left > 0 && input.read(piece, std::min<std::streamoff>(left, sizeof piece))) {
        if (!stream.write(piece, input.gcount()))
            break;
        left -= input.gcount();
    }
    stream.flush();
    return 0;
}

// ---- WebServer ----

WebServer::WebServer() = default;

WebServer::~WebServer() { stop(); }

bool WebServer::start(uint16_t wanted, STRING& error)
{
    if (isRunning())
        return true;
    stop();
    const std::string key = qor::crypto::newProtectionKey();
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (const char c : key) {
        token += digits[static_cast<unsigned char>(c) >> 4];
        token += digits[static_cast<unsigned char>(c) & 15];
    }
    LedraServer::setToken(token);
    server = std::make_unique<qor::net::SocketServer<LedraServer>>();
    server->start(wanted, 1);
    const auto listener = server->getListener(); // kept: the stop lets go of the server's
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!listener->isListening() && listener->isRunning() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!listener->isListening()) {
        server->stop();
        error = listener->getListenError();
        if (error.isEmpty())
            error = "Listen failed";
        server.reset();
        LedraServer::setToken(std::string());
        return false;
    }
    port = wanted;
    return true;
}

void WebServer::stop()
{
    if (server && server->getListener() && server->getListener()->isListening()) {
        // The listener notices a stop when it wakes: a connection of our own wakes it
        // at once instead of at the end of its accept wait.
        server->getListener()->stopThread();
        qor::net::SocketStreambuf wake;
        if (wake.connect("127.0.0.1", port, 64) == 0)
            wake.close();
    }
    if (server)
        server->stop();
    server.reset();
    port = 0;
    LedraServer::setToken(std::string());
}

bool WebServer::isRunning() const { return server && server->getListener() && server->getListener()->isListening(); }

uint16_t WebServer::getPort() const { return port; }

std::string WebServer::getAddress() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

std::string WebServer::addressOf(const THE_ITEM& item) const
{
    // "\" and the names from the volume root down.
    const std::string path = text(getItemPath(item));
    std::string address = "http://127.0.0.1:" + std::to_string(port);
    std::size_t start = path.empty() ? std::string::npos : 1;
    while (start != std::string::npos) {
        const std::size_t end = path.find('\\', start);
        address += "/" + encodePathName(path.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? end : end + 1;
    }
    if (isContainer(item) || path.empty())
        address += "/";
    return address + "?token=" + LedraServer::getToken();
}

WebServer& webServer()
{
    static WebServer server;
    return server;
}
