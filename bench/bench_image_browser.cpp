// Opening a folder of 50 camera pictures (JPEG, 6000 x 4000) in the image browser, the
// pictures being the current versions of 50 file items in a SQLite repository: a new
// TImageBrowserForm, addFileVersion of each file (the stored file read through
// QImageReader, reduced while it is read to 1000 pixels on its longer side), the
// window freed; against ImageMagick making the same 1000-pixel thumbnails of the same
// stored files (convert -define jpeg:size=2000x2000 -thumbnail 1000x1000, one process
// per file, the thumbnail discarded). The two in interleaved rounds; prints the load
// average, the median, minimum and maximum of each, the ratio, and our peak resident
// memory over the files' total size.
//
// Usage: bench_image_browser [pictures]

#include <QApplication>
#include <QSqlQuery>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/client/search/image_browser_form.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

namespace {

constexpr const char* program = "bench_image_browser";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    std::exit(1);
}

void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        fail("failed: " + command);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int pictures = argc > 1 ? std::atoi(argv[1]) : 50;
    QApplication application(argc, argv);
    const bench::ItemRepository repository("bench-image-browser");
    TLedraDataModule module;
    const std::string storage = repository.folder + "/storage";
    std::filesystem::create_directories(storage);
    setStorageRoot(storage.c_str());
    {
        qor::vcl::Query user(TLedraDataModule::databaseName,
                             "insert into user_tab ( id, type, username, md5_passwd, department, permissions ) values "
                             "( 1, 0, 'bench', '', 0, :permissions )");
        user.setInteger("permissions", qor::vcl::loginEnabled | qor::vcl::systemAdministration);
        user.execute();
    }
    qor::vcl::loadUserById(TLedraDataModule::databaseName, 1, qor::vcl::currentUser);

    // One noisy picture of camera size, then copies made distinct by a comment after
    // the end of the image, which decoders do not read.
    const std::string sources = repository.folder + "/sources";
    std::filesystem::create_directories(sources);
    const std::string base = sources + "/base.jpg";
    shell("convert -size 6000x4000 gradient:red-blue -attenuate 0.4 +noise Gaussian -quality 90 '" + base + "'");
    const ItemPointer folder = createItemOfType(ItemKind::folder, 0);
    folder->setName("Camera");
    folder->PARENTID = getCompanyVolume()->ID;
    folder->save();
    std::vector<std::string> stored;
    uintmax_t totalBytes = 0;
    for (int i = 0; i < pictures; ++i) {
        const std::string path = sources + "/picture" + std::to_string(i) + ".jpg";
        std::filesystem::copy_file(base, path);
        std::ofstream(path, std::ios::app | std::ios::binary) << "copy " << i;
        const ItemPointer item = createItemOfType(ItemKind::file, 0);
        auto& file = dynamic_cast<THE_FILE&>(*item);
        file.setName(("picture" + std::to_string(i) + ".jpg").c_str());
        file.PARENTID = folder->ID;
        file.sourcePath = path.c_str();
        file.save();
        stored.push_back(getStoragePath(file, 0).getText());
        totalBytes += std::filesystem::file_size(stored.back());
    }
    folder->loadChildren();
    bench::printLoadAverage();

    std::size_t shown = 0;
    const std::vector<bench::Side> sides = {
        {"TImageBrowserForm", "addFileVersion of every file: the stored JPEG read reduced to 1000 px, kept",
         [&] {
             auto* form = new TImageBrowserForm;
             for (uint32_t i = 0; i < folder->children.size(); ++i)
                 form->addFileVersion(dynamic_cast<THE_FILE&>(*folder->children[i]));
             shown = form->thumbnails.size();
             delete form;
         }},
        {"convert", "-define jpeg:size=2000x2000 -thumbnail 1000x1000 of every stored file, one process each",
         [&] {
             for (const std::string& path : stored)
                 shell("convert -define jpeg:size=2000x2000 '" + path + "' -thumbnail 1000x1000 null:");
         }},
    };
    const std::vector<bench::Stats> stats = bench::compare(sides);
    bench::printComparison(
        (std::to_string(pictures) + " JPEGs of 6000 x 4000 opened as a folder's versions").c_str(), sides, stats);
    if (shown != static_cast<std::size_t>(pictures))
        fail("thumbnails shown: " + std::to_string(shown));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double peak = double(usage.ru_maxrss) * 1024.0;
    std::printf("  files: %d, %.1f MiB in all; our peak resident memory %.1f MiB, %.2f times the files' size\n",
                pictures, double(totalBytes) / (1 << 20), peak / (1 << 20), peak / double(totalBytes));
    std::printf("  in full the pictures would take %.1f MiB of pixels\n",
                double(pictures) * 6000.0 * 4000.0 * 4.0 / (1 << 20));
    releaseLoadedItems();
    return 0;
}
