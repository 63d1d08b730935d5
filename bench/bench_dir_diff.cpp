// The directory comparison window against git status: a mirrored source folder of
// 10,000 files (1 to 8 KiB of text) in 100 directories on a SQLite repository, 9,000 of
// them stored (importTree, checkInTree), a tenth of all changed locally since (newer),
// a tenth only local. Ours: the window's loadDifferences (the folders' children loaded,
// every directory listed and its entries' times read, the rows classified) and
// fillGrid, offscreen. The peer: git status --porcelain on a copy of the tree whose
// 9,000 files were committed once, with the same changes. Interleaved rounds after a
// warm-up; prints each side's median, minimum and maximum, what it does, and the ratio.
//
// Usage: bench_dir_diff [folder [files]]   (/tmp, 10000)

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/files/directory_diff_form.h"
#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/source_tree.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/users.h"

namespace {

namespace fs = std::filesystem;

constexpr int directories = 100;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_dir_diff: %s\n", what.c_str());
    std::exit(1);
}

std::string inQuotes(const fs::path& path) { return "'" + path.string() + "'"; }

void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        fail("failed: " + command);
}

fs::path fileOf(const fs::path& root, int i)
{
    return root / ("d" + std::to_string(100 + i % directories).substr(1)) / ("f" + std::to_string(i) + ".c");
}

// Files first to last - 1 of the tree, each 1 to 8 KiB of lines of text.
void writeFiles(const fs::path& root, int first, int last)
{
    std::mt19937_64 random(static_cast<uint64_t>(first) + 28);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz     ;(){}=+-*/0123456789";
    for (int d = 0; d < directories; ++d)
        fs::create_directories(root / ("d" + std::to_string(100 + d).substr(1)));
    for (int i = first; i < last; ++i) {
        const std::size_t size = 1024 + random() % (7 * 1024 + 1);
        std::string text(size, ' ');
        for (std::size_t at = 0; at < size; ++at)
            text[at] = at % 72 == 71 ? '\n' : letters[random() % letters.size()];
        std::ofstream out(fileOf(root, i), std::ios::binary);
        out << text;
        if (!out)
            fail("cannot write the tree");
    }
}

// The changes after the store: the first tenth of the files (spread over every
// directory) gets a line more and a time an hour later (newer), and the files stored to
// files - 1 come new (only local).
void change(const fs::path& root, int stored, int files)
{
    for (int i = 0; i < files / 10; ++i) {
        const fs::path path = fileOf(root, i);
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
        std::ofstream(path, std::ios::binary | std::ios::app) << "changed\n";
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(1));
    }
    writeFiles(root, stored, files);
}

// The source folder read anew, as the popup hands it to the action.
ItemPointer freshFolder(int id)
{
    resetItemCache(nullptr);
    releaseLoadedItems();
    const ItemPointer folder = loadItem(id);
    if (!dynamic_cast<THE_SOURCE_FOLDER*>(folder.get()))
        fail("the source folder cannot be read back");
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const std::string base = argc > 1 ? argv[1] : "/tmp";
    const int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int stored = files - files / 10;
    std::string pattern = base + "/bench-dir-diff-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        fail("no temporary folder under " + base);
    const fs::path folder(pattern);
    const fs::path tree = folder / "tree";
    const fs::path copy = folder / "git";
    const fs::path storage = folder / "storage";
    writeFiles(tree, 0, stored);
    fs::create_directories(storage);

    const bench::ItemRepository repository("bench-dir-diff");
    const TLedraDataModule module;
    // A System Administrator: every right, no permission rows to write.
    qor::vcl::currentUser.id = 1;
    qor::vcl::currentUser.userName = "bench";
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | qor::vcl::systemAdministration;
    setStorageRoot(storage.c_str());
    int id = 0;
    {
        const ItemPointer made = createItemOfType(ItemKind::sourceFolder, 0);
        made->setName("tree");
        dynamic_cast<THE_LOCAL_FOLDER&>(*made).localPath = (tree.string() + "/").c_str();
        made->save();
        id = made->ID;
        importTree(dynamic_cast<THE_SOURCE_FOLDER&>(*freshFolder(id)));
        checkInTree(dynamic_cast<THE_SOURCE_FOLDER&>(*freshFolder(id)), false, "stored");
    }
    shell("cp -a " + inQuotes(tree) + " " + inQuotes(copy) + " && chmod -R u+w " + inQuotes(copy));
    const std::string git = "git --git-dir=" + inQuotes(folder / "git.git") + " --work-tree=" + inQuotes(copy);
    shell(git + " init -q && " + git + " add -A && " + git +
          " -c user.name=bench -c user.email=bench@localhost commit -q -m tree");
    change(tree, stored, files);
    change(copy, stored, files);
    std::printf("tree: %d files of 1 to 8 KiB in %d directories, %d stored, %d changed since, %d only local\n", files,
                directories, stored, files / 10, files - stored);

    TDirectoryDiffForm& form = directoryDiffForm();
    form.resize(800, 600);
    // A heading row per directory; the top folder holds no files of its own.
    const int expectedRows = files / 10 + (files - stored) + directories;
    ItemPointer shown;
    const std::vector<bench::Side> sides = {
        {"the window", "loadDifferences and fillGrid of the mirrored folder read anew (read before, untimed)",
         [&] {
             if (form.loadDifferences(*shown) != expectedRows)
                 fail("the window shows " + std::to_string(form.entries.size()) + " rows, not " +
                      std::to_string(expectedRows));
         },
         [&] { shown = freshFolder(id); }},
        {"git status", "git status --porcelain on the committed copy with the same changes",
         [&] { shell(git + " status --porcelain > /dev/null"); }},
    };
    bench::printLoadAverage();
    bench::printComparison("differences of a mirrored folder", sides, bench::compare(sides));

    shown = nullptr;
    releaseClientForms();
    setStorageRoot("");
    fs::remove_all(folder);
    return 0;
}
