// The embedded web server serving a 4 KiB file item through its whole handler (the
// Host check, the token cookie, the path's checks, the item lock, the database's change
// mark read, the lookup from the volume root through the items the worker keeps while
// the mark stays, and the stored file streamed from the storage folder) with its one
// worker, on a SQLite repository, against civetweb (one thread)
// and lighttpd (one event loop) serving the same bytes from a folder, all on loopback.
// wrk loads each with the same threads, connections, duration and "Connection: close";
// the sides run in interleaved rounds after a warm-up. Prints the load average, each
// side's median, minimum and maximum rate and our median over each peer's (aim: within
// 80% of civetweb). A run with socket errors or answers other than 2xx is reported
// invalid, as is a file that does not come back whole through our server.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_children.h"
#include "http_peers.h"

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "Source/Ledra/web/ledra_server.h"
#include "qor/vcl/users.h"

using bench::wrkOptions;

int main()
{
    if (std::system("command -v wrk >/dev/null") != 0 || std::system("command -v curl >/dev/null") != 0) {
        std::printf("bench_ledra_server: needs wrk and curl\n");
        return 1;
    }
    const bench::ItemRepository repository("bench-ledra-server");
    const TLedraDataModule module;
    // A System Administrator: every right, no permission rows to read.
    qor::vcl::currentUser.id = 1;
    qor::vcl::currentUser.userName = "bench";
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | qor::vcl::systemAdministration;
    const std::string storage = repository.folder + "/storage";
    const std::string peerRoot = repository.folder + "/peers";
    std::filesystem::create_directories(storage);
    std::filesystem::create_directories(peerRoot);
    setStorageRoot((storage + "/").c_str());
    std::ofstream(peerRoot + "/file.txt", std::ios::binary) << bench::servedFileContent();

    const ItemPointer company = getCompanyVolume();
    const ItemPointer item = createItemOfType(ItemKind::file, 0);
    auto* file = dynamic_cast<THE_FILE*>(item.get());
    item->setName("file.txt");
    item->PARENTID = company->ID;
    file->sourcePath = (peerRoot + "/file.txt").c_str();
    item->save();
    resetItemCache(nullptr);

    WebServer ours;
    const int ourPort = bench::freePort();
    qor::STRING error;
    if (!ours.start(static_cast<uint16_t>(ourPort), error)) {
        std::printf("bench_ledra_server: %s\n", error.getText());
        return 1;
    }
    const std::string cookie = LedraServer::cookieName(static_cast<uint16_t>(ourPort)) + "=" + LedraServer::getToken();
    const std::string path = "/Company%20Folder/file.txt";
    std::vector<bench::HttpSide> sides = {{"LedraServer", "in this process, 1 worker, the whole handler, the stored file",
                                           ourPort, path, "-H 'Cookie: " + cookie + "'", {}, {}}};
    const std::string check = bench::output("curl -s -H 'Cookie: " + cookie + "' http://127.0.0.1:" +
                                            std::to_string(ourPort) + path);
    if (check != bench::servedFileContent())
        sides[0].invalid = "the file did not come back whole (" + std::to_string(check.size()) + " bytes)";
    std::vector<std::unique_ptr<bench::ServerProcess>> peers;
    std::vector<std::string> missing;
    bench::startPeers(peerRoot, "/file.txt", 1, peers, sides, missing);

    bench::printLoadAverage();
    std::printf("bench_ledra_server: GET of a %zu-byte file item, wrk %s with \"Connection: close\"; rates in "
                "requests/s\n",
                bench::servedFileSize, wrkOptions);
    bench::compareSides(sides, missing, wrkOptions);
    ours.stop();
    peers.clear();
    return 0;
}
