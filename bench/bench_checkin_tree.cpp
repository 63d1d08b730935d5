// Importing and checking in a project tree against git and Subversion, in three shapes
// timed apart: 1,000 and 10,000 small files (1 to 8 KiB of text, in 100 directories)
// and one file of 256 MiB (random bytes); then the growth from the first to the second. Ours makes a new SQLite repository (inside
// the timing, as git init and svnadmin create are inside theirs), imports the tree into
// a source folder (importTree: an item per file, reserved, a source folder per
// directory) and checks it in (checkInTree: every file stored raw as its first version,
// with its checksum, into a storage folder on the same file system; the copies of a
// group flushed at once before its commit). The peers, each on a copy of its own of the same tree: git init, git
// add -A and git commit (without its automatic gc), once with git's defaults (objects
// compressed, loose objects not flushed) and once with durable objects
// (-c core.fsync=objects,reference -c core.fsyncMethod=batch); svnadmin create and svn import into a
// file:// repository (compressed with lz4 and flushed on commit, Subversion's
// defaults). Each shape runs the sides in interleaved
// rounds after a warm-up; before every run, outside the timing, the last run's output
// is removed and the file system flushed, so that no side pays for another's writes.
// Prints the load average, the median, minimum and maximum of each side, what each
// does, and our median over each peer's; a peer whose program is not installed is
// reported as missing.
//
// Usage: bench_checkin_tree [folder [small files [large MiB]]]   (/tmp, 10000, 256;
// it needs about 2 GiB in the folder)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_children.h"
#include "bench_timing.h"

#include "Source/Ledra/repository/folders/local_folder.h"
#include "Source/Ledra/repository/folders/source_tree.h"
#include "Source/Ledra/repository/items/item_factory.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/repository/session/folder_settings.h"
#include "Source/Ledra/repository/session/ledra_data_module.h"
#include "qor/vcl/query.h"
#include "qor/vcl/users.h"

namespace {

namespace fs = std::filesystem;

constexpr int directories = 100;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_checkin_tree: %s\n", what.c_str());
    std::exit(1);
}

std::string inQuotes(const fs::path& path) { return "'" + path.string() + "'"; }

void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        fail("failed: " + command);
}

bool installed(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        fail("cannot write " + path.string());
}

// The project tree: d00 to d99 with the small files spread over them, each 1 to 8 KiB
// of lines of text, and large.bin at the top.
void buildTree(const fs::path& root, int smallFiles, std::size_t largeSize)
{
    std::mt19937_64 random(28);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz     ;(){}=+-*/0123456789";
    for (int d = 0; d < directories; ++d)
        fs::create_directories(root / ("d" + std::to_string(100 + d).substr(1)));
    for (int i = 0; i < smallFiles; ++i) {
        const std::size_t size = 1024 + random() % (7 * 1024 + 1);
        std::string text(size, ' ');
        for (std::size_t at = 0; at < size; ++at)
            text[at] = at % 72 == 71 ? '\n' : letters[random() % letters.size()];
        write(root / ("d" + std::to_string(100 + i % directories).substr(1)) / ("f" + std::to_string(i) + ".c"),
              text);
    }
    std::string large(largeSize, '\0');
    for (std::size_t at = 0; at + 8 <= largeSize; at += 8) {
        const uint64_t word = random();
        std::copy_n(reinterpret_cast<const char*>(&word), 8, large.data() + at);
    }
    write(root / "large.bin", large);
}

// The source folder mapped to the directory, read anew as the job that walks it would.
THE_SOURCE_FOLDER& sourceFolder(int id, ItemPointer& holder)
{
    resetItemCache(nullptr);
    releaseLoadedItems();
    holder = loadItem(id);
    auto* folder = dynamic_cast<THE_SOURCE_FOLDER*>(holder.get());
    if (!folder)
        fail("the source folder cannot be read back");
    return *folder;
}

// A new SQLite repository of the run's own, a source folder mapped to the tree in it
// and the storage folder beside the tree; then importTree and checkInTree, each timed
// for the figures of our steps. Holds the repository until the next run's preparation
// (finish) checks and removes it, outside the timing.
class OurRun {
public:
    OurRun(fs::path tree, int expectedFiles)
        : tree(std::move(tree)), storage(this->tree.parent_path() / "storage"), expectedFiles(expectedFiles)
    {
    }

    void run()
    {
        std::vector<double> step;
        step.push_back(bench::seconds([&] {
            repository.emplace("bench-checkin-tree");
            fs::create_directories(storage);
            setStorageRoot(storage.c_str());
            const ItemPointer projects = createItemOfType(ItemKind::folder, 0);
            projects->setName("Projects");
            projects->save();
            const ItemPointer made = createItemOfType(ItemKind::sourceFolder, 0);
            made->setName("tree");
            made->setParent(projects.get(), false);
            dynamic_cast<THE_LOCAL_FOLDER&>(*made).localPath = (tree.string() + "/").c_str();
            made->save();
            id = made->ID;
        }));
        ItemPointer holder;
        step.push_back(bench::seconds([&] { importTree(sourceFolder(id, holder)); }));
        step.push_back(bench::seconds([&] { checkInTree(sourceFolder(id, holder), false, "import"); }));
        steps.push_back(step);
    }

    // Every file has its first version (a timing never hides a walk that did less);
    // then the repository and the storage folder go, and the tree's files, which the
    // check-in left read-only, are writable again as before the first run.
    void finish()
    {
        if (repository) {
            {
                // Gone before the repository closes its connection.
                qor::vcl::Query count(TLedraDataModule::databaseName, "select count(*) from i_file_vers");
                count.open();
                count.next();
                bench::expectSame(count.getInteger(0), expectedFiles, "versions stored");
            }
            setStorageRoot("");
            repository.reset();
        }
        fs::remove_all(storage);
        shell("chmod -R u+w " + inQuotes(tree));
    }

    // The median of each step over the timed runs (the warm-up left out).
    std::vector<double> stepMedians() const
    {
        std::vector<double> medians;
        for (std::size_t k = 0; k < 3; ++k) {
            std::vector<double> times;
            for (std::size_t i = 1; i < steps.size(); ++i)
                times.push_back(steps[i][k]);
            medians.push_back(bench::statsOf(times).median);
        }
        return medians;
    }

private:
    fs::path tree;
    fs::path storage;
    int expectedFiles;
    int id = 0;
    std::optional<bench::ItemRepository> repository;
    std::vector<std::vector<double>> steps;
};

// Flushes the file system that holds the folder, so that the next run does not pay for
// the writes of the one before.
void flushFileSystem(const fs::path& folder) { shell("sync -f " + inQuotes(folder)); }

struct Shape {
    const char* name;
    int smallFiles;
    bool large;
};

// One shape: a folder of its own with a copy of the tree's parts for each side, the
// sides in interleaved rounds, the figures; the folder removed at the end.
// Returns our median.
double runShape(const Shape& shape, const fs::path& master, const fs::path& base, std::size_t largeSize)
{
    const int smallFiles = shape.smallFiles;
    const fs::path folder = base / shape.name;
    const auto copyTree = [&](const fs::path& to) {
        fs::create_directories(to);
        if (smallFiles > 0)
            shell("cp -a " + inQuotes(master / std::to_string(smallFiles)) + "/d?? " + inQuotes(to));
        if (shape.large)
            shell("cp -a " + inQuotes(master / "large.bin") + " " + inQuotes(to));
    };
    const fs::path ourTree = folder / "ours" / "tree";
    copyTree(ourTree);
    OurRun ours(ourTree, smallFiles + (shape.large ? 1 : 0));

    std::vector<bench::Side> sides = {
        {"ours", "new repository, importTree, checkInTree: files stored raw, flushed by groups before each commit",
         [&] { ours.run(); },
         [&] {
             ours.finish();
             flushFileSystem(folder);
         }},
    };
    const fs::path gitTree = folder / "git";
    // No automatic gc after the commit: it would go on in the background, outside the
    // timing, beside the next run (git starts it once a repository holds more than
    // gc.auto loose objects, as 10,000 files do).
    const std::string gitCommit =
        "-c gc.auto=0 -c user.name=bench -c user.email=bench@localhost commit -q -m import";
    const std::string durable = "-c core.fsync=objects,reference -c core.fsyncMethod=batch ";
    const auto removeGit = [&] {
        fs::remove_all(gitTree / ".git");
        flushFileSystem(folder);
    };
    const bool haveGit = installed("git");
    if (haveGit) {
        copyTree(gitTree);
        sides.push_back({"git (defaults)", "git init, add -A, commit: objects zlib-compressed, loose objects not flushed, no auto gc",
                         [&] {
                             shell("cd " + inQuotes(gitTree) + " && git init -q && git add -A && git " + gitCommit);
                         },
                         removeGit});
        sides.push_back({"git (durable objects)", "the same with " + durable + "(every object and ref flushed)",
                         [&] {
                             shell("cd " + inQuotes(gitTree) + " && git init -q && git " + durable + "add -A && git " +
                                   durable + gitCommit);
                         },
                         removeGit});
    }
    const fs::path svnTree = folder / "svn";
    const fs::path svnRepository = folder / "svn-repository";
    const bool haveSvn = installed("svn") && installed("svnadmin");
    if (haveSvn) {
        copyTree(svnTree);
        sides.push_back({"svn", "svnadmin create, svn import over file://: lz4-compressed, flushed on commit",
                         [&] {
                             shell("svnadmin create " + inQuotes(svnRepository) + " && svn import -q -m import " +
                                   inQuotes(svnTree) + " " + inQuotes("file://" + svnRepository.string()));
                         },
                         [&] {
                             fs::remove_all(svnRepository);
                             flushFileSystem(folder);
                         }});
    }

    const std::vector<bench::Stats> stats = bench::compare(sides);
    ours.finish();
    std::string title = std::string(shape.name) + ":";
    if (smallFiles > 0)
        title += " " + std::to_string(smallFiles) + " files of 1 to 8 KiB in " + std::to_string(directories) +
                 " directories";
    if (shape.large)
        title += std::string(smallFiles > 0 ? " and" : "") + " one file of " + std::to_string(largeSize >> 20) + " MiB";
    bench::printComparison(title.c_str(), sides, stats);
    const std::vector<double> steps = ours.stepMedians();
    std::printf("  ours by step (medians): new repository %.3f s, importTree %.3f s, checkInTree %.3f s\n", steps[0],
                steps[1], steps[2]);
    if (!haveGit)
        std::printf("  git is not installed\n");
    if (!haveSvn)
        std::printf("  subversion is not installed\n");
    std::fflush(stdout);
    fs::remove_all(folder);
    return stats[0].median;
}

} // namespace

int main(int argc, char** argv)
{
    bench::printLoadAverage();
    const std::string base = argc > 1 ? argv[1] : "/tmp";
    const int smallFiles = argc > 2 ? std::atoi(argv[2]) : 10000;
    const std::size_t largeSize = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 256) << 20;
    std::string pattern = base + "/bench-checkin-tree-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        fail("no temporary folder under " + base);
    const fs::path folder(pattern);
    const fs::path master = folder / "master";
    // The small files of each size in a folder named by their number.
    buildTree(master / std::to_string(smallFiles / 10), smallFiles / 10, 0);
    buildTree(master / std::to_string(smallFiles), smallFiles, largeSize);
    std::printf("before every run, outside the timing: the last run's output removed, the file system flushed\n");

    const TLedraDataModule module;
    // A System Administrator: every right, no permission rows to write.
    qor::vcl::currentUser.id = 1;
    qor::vcl::currentUser.userName = "bench";
    qor::vcl::currentUser.permissions = qor::vcl::loginEnabled | qor::vcl::systemAdministration;
    const std::string fewName = std::to_string(smallFiles / 10) + " small files";
    const std::string manyName = std::to_string(smallFiles) + " small files";
    const double few = runShape(Shape{fewName.c_str(), smallFiles / 10, false}, master, folder, largeSize);
    const double many = runShape(Shape{manyName.c_str(), smallFiles, false}, master, folder, largeSize);
    std::printf("growth of ours from %d to %d small files: %.3g\n", smallFiles / 10, smallFiles, many / few);
    runShape(Shape{"one large file", 0, true}, master / std::to_string(smallFiles), folder, largeSize);

    fs::remove_all(folder);
    return 0;
}
