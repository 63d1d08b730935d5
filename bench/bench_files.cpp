// Times the file routines against the C++ library and GNU diff doing the same job: reading
// lines, listing a folder and comparing two text files, on generated files of a base size
// and ten times that (in a temporary folder that is removed at the end).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "qor/diff_files.h"
#include "qor/directory.h"
#include "qor/rfile.h"
#include "qor/string.h"

// Cases prepare their input under one temporary folder, check results with expectSame and hand two
// lambdas, the library's side and the peer's, to interleave, which gives back the Times. main has
// to set the folder before runCases, since the paths are built from it. Generators start from
// fixed seeds, so a size gets the same content on each run.
extern char** environ;

namespace {

using bench::Case;
using bench::expectSame;
using bench::interleave;
using bench::Times;

// A store to a volatile has to be carried out, so the work behind the stored number counts as
// used.
volatile long sink;

std::string folder;

std::string pathOf(const std::string& name) { return folder + "/" + name; }

// A random line of words, about one in fifty lines with an accented letter.
std::string randomLine(std::mt19937& random)
{
    static const char* const words[] = {"int",  "return", "value", "if",    "else",  "for",   "name",
                                        "text", "count",  "while", "index", "const", "auto",  "line",
                                        "file", "result", "size",  "first", "next",  "state", "M\xFCller"};
    std::string line(static_cast<std::size_t>(random() % 3) * 4, ' ');
    const int n = 2 + static_cast<int>(random() % 9);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            line.push_back(' ');
        // The first draw picks 0 to 19 and the second adds 1 in one of fifty cases, so index 20,
        // the accented word, comes up only when 19 is drawn and 1 is added.
        line += words[random() % 20 + (random() % 50 == 0)];
    }
    line += " " + std::to_string(random() % 100000) + ";";
    return line;
}

void writeLines(const std::string& name, int scale)
{
    std::mt19937 random(7);
    std::ofstream out(name, std::ios::binary);
    std::string block;
    // Counts bytes, not lines. A block passes 1,000,000 bytes by less than one line, so scale 1
    // takes 100 blocks and ends slightly above 100,000,000 bytes.
    for (long written = 0; written < 100000000L * scale;) {
        block.clear();
        while (block.size() < 1000000)
            block += randomLine(random) + "\n";
        out << block;
        written += static_cast<long>(block.size());
    }
}

// A file of 100 MB (times the scale) of LF-ended lines, written once per size: the cases
// run in processes of their own, and a later one finds the file an earlier one wrote.
std::string linesFile(int scale)
{
    const std::string name = pathOf("lines" + std::to_string(scale));
    if (std::filesystem::exists(name))
        return name;
    // The final name appears only once the file is written and closed, so the exists test above
    // cannot take a half-written file for a finished one.
    const std::string part = name + ".part";
    writeLines(part, scale);
    std::filesystem::rename(part, name);
    return name;
}

// Adds one for the LF that getline drops, so the total is the file's size: "ab" and "c" give 3 + 2
// = 5. Both readers are checked against this number.
long getlineCount(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::string line;
    long total = 0;
    while (std::getline(in, line))
        total += static_cast<long>(line.size()) + 1;
    return total;
}

Times stringReadLine(int scale)
{
    const std::string name = linesFile(scale);
    auto ours = [&] {
        std::ifstream in(name, std::ios::binary);
        qor::STRING line;
        long total = 0;
        while (in) {
            line.readLine(in);
            total += line.getLength() + 1;
        }
        // The stream is tested before the read, so one call more is made than there are lines, and
        // it adds 0 + 1. Lines of 2 and 1 characters give 3 + 2 + 1 - 1 = 5.
        return total - 1; // the last call finds the end
    };
    expectSame(ours(), getlineCount(name), "STRING::readLine");
    return interleave([&] { sink = ours(); }, [&] { sink = getlineCount(name); });
}

Times rfileReadLine(int scale)
{
    const std::string name = linesFile(scale);
    auto ours = [&] {
        qor::RFILE file;
        file.open(name.c_str());
        long total = 0;
        for (;;) {
            const qor::STRING line = file.readLine();
            // The end is tested after the read and before the sum, so the read that meets the end
            // adds nothing and the total needs no correction.
            if (file.atEnd())
                break;
            total += line.getLength() + 1;
        }
        return total;
    };
    expectSame(ours(), getlineCount(name), "RFILE::readLine");
    return interleave([&] { sink = ours(); }, [&] { sink = getlineCount(name); });
}

Times listing(int scale, bool withStatus);

// The folder's names sorted, by the C++ library; with withStatus, each entry's status
// and size read as well, the work that a listing's records need.
long iteratorListing(const std::string& dir, bool withStatus)
{
    std::vector<std::string> names;
    long bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
        if (withStatus) {
            struct stat info;
            if (::stat(entry.path().c_str(), &info) == 0)
                bytes += static_cast<long>(info.st_size);
        }
    }
    std::sort(names.begin(), names.end());
    // Keeps the sizes read above in use; the return value is the number of names alone.
    sink = bytes;
    return static_cast<long>(names.size());
}

std::function<Times(int)> listingCase(bool withStatus)
{
    return [withStatus](int scale) { return listing(scale, withStatus); };
}

Times listing(int scale, bool withStatus)
{
    const std::string dir = pathOf("folder" + std::to_string(scale));
    const int count = 10000 * scale;
    std::filesystem::create_directory(dir);
    std::mt19937 random(11);
    for (int i = 0; i < count; ++i) {
        const std::string name = dir + "/" + (random() % 2 ? "Doc_" : "doc_") + std::to_string(random()) + ".txt";
        std::ofstream(name) << i;
    }
    // Counted from the folder instead of taken from count: a name drawn twice overwrites its first
    // file, which can well happen among the 100,000 names of the large size.
    const long files = static_cast<long>(std::distance(std::filesystem::directory_iterator(dir), {}));
    auto ours = [&] {
        qor::DirectoryList list;
        list.readDirectory((dir + "/*.*").c_str());
        long n = 0;
        for (auto* node = list.getFirst(); node; node = list.getNext(node))
            n += node->value.name.getLength() > 0;
        return n - 2; // "." and ".."
    };
    auto peer = [&] { return iteratorListing(dir, withStatus); };
    expectSame(ours(), files, "listing");
    expectSame(peer(), files, "listing");
    const Times times = interleave([&] { sink = ours(); }, [&] { sink = peer(); });
    // Both listing cases use the same folder name for a size, so each has to leave nothing behind
    // for the other.
    std::filesystem::remove_all(dir);
    return times;
}

// Two files of `lines` lines, the second with one line in a hundred replaced. With
// `distinct` set, the lines are drawn from that many texts only.
void writeDiffPair(const std::string& a, const std::string& b, int lines, int distinct)
{
    std::mt19937 random(13);
    std::vector<std::string> pool;
    for (int i = 0; i < distinct; ++i)
        pool.push_back(randomLine(random));
    std::ofstream first(a, std::ios::binary);
    std::ofstream second(b, std::ios::binary);
    for (int i = 0; i < lines; ++i) {
        // With distinct at 0 the pool is empty, and the conditional then skips the remainder by
        // pool.size(), a division by zero. With 8, each shared line is one of eight texts.
        const std::string line = distinct ? pool[random() % pool.size()] : randomLine(random);
        first << line << '\n';
        // Replaces about 1,000 of 100,000 lines in place, so both files keep the same number of
        // lines. No generated line starts with "changed ", so the replacement differs from the
        // original.
        if (random() % 100 == 0)
            second << "changed " << randomLine(random) << '\n';
        else
            second << line << '\n';
    }
}

long gnuDiff(const std::string& a, const std::string& b)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the child goes to /dev/null, so only the exit status comes back.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("diff"), const_cast<char*>(a.c_str()), const_cast<char*>(b.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "diff", &actions, nullptr, argv, environ) != 0) {
        std::perror("diff");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting here puts diff's whole run, process start included, into the measured time.
    waitpid(pid, &status, 0);
    // diff exits with 0 for equal files, 1 for differing ones and 2 on trouble; -1 stands for a
    // child that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::function<Times(int)> diffCase(int distinct)
{
    return [distinct](int scale) {
        const std::string a = pathOf("diff_a");
        const std::string b = pathOf("diff_b");
        writeDiffPair(a, b, 100000 * scale, distinct);
        expectSame(gnuDiff(a, b), 1, "diff finds differences");
        const qor::STRING nameA(a.c_str());
        const qor::STRING nameB(b.c_str());
        return interleave([&] { sink = qor::diffFiles(nameA, nameB).getLength(); }, [&] { sink = gnuDiff(a, b); });
    };
}

} // namespace

int main(int argc, char** argv)
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/bench_files_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    folder = pattern;
    const std::vector<Case> cases = {
        {"STRING::readLine", "std::getline", "100 MB of lines", stringReadLine},
        {"RFILE::readLine", "std::getline", "100 MB of lines", rfileReadLine},
        {"directory listing by name", "directory_iterator + sort", "10,000 files", listingCase(false)},
        {"directory listing (peer stats too)", "directory_iterator + stat + sort", "10,000 files", listingCase(true)},
        {"diffFiles, 1% changed", "GNU diff", "100,000 lines", diffCase(0)},
        {"diffFiles, 8 distinct lines", "GNU diff", "100,000 lines", diffCase(8)},
    };
    const int result = bench::runCases(cases, argc, argv, true);
    std::filesystem::remove_all(folder);
    return result;
}
