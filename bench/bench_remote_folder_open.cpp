// Opening a remote folder of 1,000 and of 10,000 remote files on the test service
// (tests/support/ledra_service.py on loopback): the folder read again from its row and
// its children loaded, which reads the stored rows, asks sGetItemContent once and
// matches every record with its child (nothing changes, so nothing is written),
// against curl posting the same sGetItemContent request, read from one config file, to
// the same service in the same run. Prints the ratio at each size and how our time
// grows from 1,000 to 10,000.

#include <QApplication>
#include <QSqlQuery>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Source/Ledra/remote/service/ledra_service.h"
#include "Source/Ledra/remote/remote_items.h"
#include "Source/Ledra/remote/remote_servers.h"
#include "Source/Ledra/remote/remote_services.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "bench_children.h"
#include "bench_service.h"
#include "bench_timing.h"
#include "qor/vcl/users.h"

namespace {

RemoteServerList* benchServers = nullptr;

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The median of ours and of curl at one size.
bench::Times openFolder(int files, const std::string& root)
{
    const std::string folder = root + "/" + std::to_string(files);
    std::filesystem::create_directories(folder);
    bench::TestServiceProcess service(folder);
    if (service.port == 0) {
        std::printf("bench_remote_folder_open: the test service did not start\n");
        std::exit(1);
    }
    {
        LedraService client((service.base() + "service.php?wsdl").c_str(), "", "");
        for (int i = 0; i < files; ++i) {
            ItemRecord_t file;
            file.parentID = 1;
            file.item_type = RemoteItemType::file;
            file.name = ("file " + std::to_string(i) + ".txt").c_str();
            client.sUpdateItem(file);
        }
    }
    QSqlQuery(qor::vcl::threadConnection(TLedraDataModule::databaseName)).exec(QStringLiteral("delete from remote_server"));
    QSqlQuery insert(qor::vcl::threadConnection(TLedraDataModule::databaseName));
    insert.prepare(QStringLiteral("insert into remote_server (ID, REMOTE_SERVER_NAME, REMOTE_SERVER_URL) values (1, ?, ?)"));
    insert.addBindValue(QStringLiteral("bench"));
    insert.addBindValue(QString::fromStdString(service.base()));
    insert.exec();
    RemoteServerList servers;
    benchServers = &servers;
    const RemoteServerSourceInstaller serversInstalled([]() { return benchServers; });

    const ItemPointer parent = loadItem(bench::parentId);
    const ItemPointer item = createItemOfType(ItemKind::remoteFolder, 0);
    auto& mirror = dynamic_cast<THE_REMOTE_FOLDER&>(*item);
    mirror.setup(("mirror " + std::to_string(files)).c_str(), "", parent.get(), "", 1, 1);
    mirror.save();
    const int32_t mirrorId = mirror.ID;
    mirror.loadChildren(); // the first open stores the rows, untimed

    // The request our side sends, for curl from a config file.
    const std::string envelopeFile = folder + "/envelope.xml";
    {
        LedraService client((service.base() + "service.php?wsdl").c_str(), "", "");
        client.prepareOperation("sGetItemContent");
        client.setParameter("itemID", "1");
        const qor::STRING text = client.envelope->generateWithHeader(qor::STRING(), qor::STRING());
        std::ofstream(envelopeFile, std::ios::binary).write(text.getText(), text.getLength());
    }
    const std::string config = folder + "/curl.conf";
    std::ofstream(config) << "silent\nfail\noutput = \"/dev/null\"\nheader = \"Content-Type: text/xml\"\n"
                             "header = \"SOAPAction: \\\"urn:LedraService#sGetItemContent\\\"\"\n"
                             "data-binary = \"@" << envelopeFile << "\"\nurl = \"" << service.base() << "service.php\"\n";

    long listed = 0;
    const std::vector<bench::Side> sides = {
        {"open remote folder", "stored rows read, sGetItemContent, every record matched, nothing written",
         [&] { listed = static_cast<long>(reloadItem(mirrorId)->loadChildren().size()); },
         [&] { resetItemCache(nullptr); }},
        {"curl -K", "the same sGetItemContent request posted from one config file",
         [&] {
             if (run("curl -K '" + config + "'") != 0) {
                 std::printf("bench_remote_folder_open: curl failed\n");
                 std::exit(1);
             }
         }},
    };
    const std::vector<bench::Stats> stats = bench::compare(sides);
    bench::expectSame(listed, files, "children listed");
    bench::printComparison(("opening a remote folder of " + std::to_string(files) + " files").c_str(), sides, stats);
    benchServers = nullptr;
    return {stats[0], stats[1]};
}

} // namespace

int main(int argc, char** argv)
{
    if (run("command -v curl >/dev/null && command -v python3 >/dev/null") != 0) {
        std::printf("bench_remote_folder_open: needs curl and python3\n");
        return 1;
    }
    QApplication application(argc, argv);
    const bench::ItemRepository repository("bench-remote-folder");
    bench::fillChildren("bench_remote_folder_open", 0, [](int) { return QStringLiteral("top"); }, [](int) { return 0; });
    // A plain folder holds the remote folders.
    QSqlQuery(qor::vcl::threadConnection(TLedraDataModule::databaseName))
        .exec(QStringLiteral("update item_tree set item_type = 0 where id = 1"));
    qor::vcl::currentUser.id = 1;
    qor::vcl::currentUser.userName = "bench";
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled;
    TLedraDataModule module;
    bench::printLoadAverage();
    char pattern[] = "/tmp/bench-remote-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const bench::Times small = openFolder(1000, root);
    const bench::Times large = openFolder(10000, root);
    std::printf("ratio ours/curl: %.3g at 1,000, %.3g at 10,000; our growth from 1,000 to 10,000: %.3gx "
                "(curl's %.3gx)\n",
                small.ratio(), large.ratio(), large.ours.median / small.ours.median,
                large.peer.median / small.peer.median);
    std::filesystem::remove_all(root);
    return 0;
}
