// Mirroring a project tree into a sync folder against git: a tree of 10,000 small files
// (1 to 8 KiB of text, in 100 directories) on a SQLite repository. First refresh:
// refresh of a new sync folder mapped to the tree (a file reference with its checksum
// per file, a folder reference per directory), against git add -A into a new index of a
// copy of the tree. Nothing changed: the refresh of the mirrored folder again (a listing
// and the times of every entry, no file read), against git status on the committed
// copy. Then the same tree ten times as large (ten times the files in the same
// directories), mirrored by one first refresh (untimed) and committed, and the
// refresh with nothing changed against git status again. Interleaved rounds after a
// warm-up; prints each side's median, minimum and maximum, what it does, and the
// ratios, then the ratios of the unchanged refresh at both sizes with the growth.
//
// Usage: bench_refresh [folder [small files [--base-only]]]   (/tmp, 10000; --base-only:
// that tree alone)
//
// The background program's refresh job adds one listing to the folders' refreshes:
// 1,000 sync folders, each mapped to a directory of its own, listed and sorted by
// their directories' times (listSyncFolders), timed first on a repository that holds
// them alone and put in relation to the unchanged refresh of the small tree.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/sync_refresh.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/items/status_sink.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

namespace {

namespace fs = std::filesystem;

constexpr int directories = 100;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_refresh: %s\n", what.c_str());
    std::exit(1);
}

std::string inQuotes(const fs::path& path) { return "'" + path.string() + "'"; }

void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        fail("failed: " + command);
}

// The project tree: d00 to d99 with the files spread over them, each 1 to 8 KiB of
// lines of text.
void buildTree(const fs::path& root, int files)
{
    std::mt19937_64 random(28);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz     ;(){}=+-*/0123456789";
    for (int d = 0; d < directories; ++d)
        fs::create_directories(root / ("d" + std::to_string(100 + d).substr(1)));
    for (int i = 0; i < files; ++i) {
        const std::size_t size = 1024 + random() % (7 * 1024 + 1);
        std::string text(size, ' ');
        for (std::size_t at = 0; at < size; ++at)
            text[at] = at % 72 == 71 ? '\n' : letters[random() % letters.size()];
        std::ofstream out(root / ("d" + std::to_string(100 + i % directories).substr(1)) / ("f" + std::to_string(i) + ".c"),
                          std::ios::binary);
        out << text;
        if (!out)
            fail("cannot write the tree");
    }
}

// A new sync folder mapped to the tree; its id.
int newSyncFolder(const fs::path& tree, int n)
{
    const ItemPointer made = createItemOfType(ItemKind::syncFolder, 0);
    made->setName(("mirror " + std::to_string(n)).c_str());
    dynamic_cast<THE_LOCAL_FOLDER&>(*made).localPath = (tree.string() + "/").c_str();
    made->save();
    return made->ID;
}

// The sync folder read anew, refreshed interactively, as the Refresh job does.
bool refresh(int id)
{
    resetItemCache(nullptr);
    releaseLoadedItems();
    const ItemPointer folder = loadItem(id);
    auto* mirrored = dynamic_cast<THE_FOLDER_REF*>(folder.get());
    if (!mirrored)
        fail("the sync folder cannot be read back");
    return mirrored->refresh(true, nullptr);
}

int fileReferences()
{
    qor::vcl::Query count(TLedraDataModule::databaseName, "select count(*) from item_tree where item_type = 10");
    count.open();
    count.next();
    return count.getInteger(0);
}

// The refresh of an unchanged mirrored tree against git status on its committed copy:
// the figures of both.
bench::Times unchangedRefresh(int mirrored, const fs::path& folder, const fs::path& copy)
{
    shell("git --git-dir=" + inQuotes(folder / "git.git") + " --work-tree=" + inQuotes(copy) +
          " -c user.name=bench -c user.email=bench@localhost commit -q -m tree");
    const std::string status = "git --git-dir=" + inQuotes(folder / "git.git") + " --work-tree=" + inQuotes(copy) +
                               " status --porcelain > /dev/null";
    const std::vector<bench::Side> unchangedSides = {
        {"refresh, nothing changed", "the mirrored folder refreshed again: a listing and every entry's times",
         [&] {
             if (refresh(mirrored))
                 fail("a refresh of an unchanged tree changed something");
         }},
        {"git status", "git status --porcelain on the committed copy", [&] { shell(status); }},
    };
    const std::vector<bench::Stats> stats = bench::compare(unchangedSides);
    bench::printComparison("refresh of an unchanged tree", unchangedSides, stats);
    return {stats[0], stats[1]};
}

constexpr int listedFolders = 1000;

// The listing of listedFolders sync folders over directories of their own below
// folder, the folders removed again afterwards so that the refreshes find the
// repository as before.
bench::Stats syncFolderListing(TLedraDataModule& module, const fs::path& folder)
{
    for (int i = 0; i < listedFolders; ++i) {
        const fs::path directory = folder / "listed" / ("s" + std::to_string(i));
        fs::create_directories(directory);
        const ItemPointer made = createItemOfType(ItemKind::syncFolder, 0);
        made->setName(("listed " + std::to_string(i)).c_str());
        dynamic_cast<THE_LOCAL_FOLDER&>(*made).localPath = (directory.string() + "/").c_str();
        made->save();
    }
    const std::vector<bench::Side> sides = {
        {"listing", "1,000 sync folders read anew, their directories described and the list sorted",
         [&] {
             resetItemCache(nullptr);
             releaseLoadedItems();
             SyncFolderList list;
             if (!listSyncFolders(module, statusSink(), {}, list) || list.size() != listedFolders)
                 fail("the listing missed sync folders");
         }},
    };
    const std::vector<bench::Stats> stats = bench::compare(sides);
    bench::printComparison("listing of the sync folders", sides, stats);
    for (const char* sql : {"delete from i_local_folder", "delete from item_tree where item_type = 2"}) {
        qor::vcl::Query remove(TLedraDataModule::databaseName, sql);
        remove.execute();
    }
    resetItemCache(nullptr);
    releaseLoadedItems();
    fs::remove_all(folder / "listed");
    return stats[0];
}

// A new temporary folder under base holding the tree of that many files and its copy
// for git.
fs::path newTrees(const std::string& base, int files)
{
    std::string pattern = base + "/bench-refresh-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        fail("no temporary folder under " + base);
    const fs::path folder(pattern);
    buildTree(folder / "tree", files);
    shell("cp -a " + inQuotes(folder / "tree") + " " + inQuotes(folder / "git"));
    std::printf("tree: %d files of 1 to 8 KiB in %d directories\n", files, directories);
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string base = argc > 1 ? argv[1] : "/tmp";
    const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    const bool baseOnly = argc > 3 && std::string(argv[3]) == "--base-only";
    const fs::path folder = newTrees(base, files);
    const fs::path tree = folder / "tree";
    const fs::path copy = folder / "git";

    const bench::ItemRepository repository("bench-refresh");
    TLedraDataModule module;
    // A System Administrator: every right, no permission rows to write.
    qor::vcl::currentUser.id = 1;
    qor::vcl::currentUser.userName = "bench";
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | qor::vcl::systemAdministration;

    bench::printLoadAverage();
    const bench::Stats listing = syncFolderListing(module, folder);

    // First refresh: each run a new sync folder, and a new index for git.
    int runsMade = 0;
    int mirrored = 0;
    const std::string gitDir = inQuotes(folder / "git.git");
    const std::vector<bench::Side> firstSides = {
        {"first refresh", "a new sync folder mapped to the tree, refreshed: a reference and a checksum per file",
         [&] {
             mirrored = newSyncFolder(tree, ++runsMade);
             if (!refresh(mirrored))
                 fail("the first refresh changed nothing");
         }},
        {"git add -A", "git init and git add -A of a copy of the tree into a new index (removed before, untimed)",
         [&] { shell("git --git-dir=" + gitDir + " init -q && git --git-dir=" + gitDir + " --work-tree=" +
                     inQuotes(copy) + " add -A"); },
         [&] { fs::remove_all(folder / "git.git"); }},
    };
    bench::printComparison("first refresh", firstSides, bench::compare(firstSides));
    if (fileReferences() != files * runsMade)
        fail("not every file was mirrored");
    const bench::Times small = unchangedRefresh(mirrored, folder, copy);
    std::printf("listing of %d sync folders: %.4g s median (%s a second); ratio listing/unchanged refresh of %d "
                "files %.3g\n",
                listedFolders, listing.median, listing.median < 1 ? "under" : "NOT under", files,
                listing.median / small.ours.median);
    fs::remove_all(folder);
    if (baseOnly)
        return 0;

    // Ten times as large: mirrored once, indexed once.
    const fs::path largeFolder = newTrees(base, 10 * files);
    const int before = fileReferences();
    const int large = newSyncFolder(largeFolder / "tree", ++runsMade);
    if (!refresh(large) || fileReferences() - before != 10 * files)
        fail("not every file of the large tree was mirrored");
    const std::string largeGit = inQuotes(largeFolder / "git.git");
    shell("git --git-dir=" + largeGit + " init -q && git --git-dir=" + largeGit + " --work-tree=" +
          inQuotes(largeFolder / "git") + " add -A");
    const bench::Times tenfold = unchangedRefresh(large, largeFolder, largeFolder / "git");
    fs::remove_all(largeFolder);
    std::printf("refresh of an unchanged tree: ratio %.3g at %d files, %.3g at %d; growth from 1x to 10x: ours %.3g, "
                "git status %.3g\n",
                small.ratio(), files, tenfold.ratio(), 10 * files, tenfold.ours.median / small.ours.median,
                tenfold.peer.median / small.peer.median);
    return 0;
}
