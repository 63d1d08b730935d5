// Classifying files: getFileType against libmagic's magic_file on the same files. The
// samples are made with Debian's tools (tar, cpio, ar, ImageMagick, exiftool) and plain
// texts, then copied round-robin to 10,000 files (ten times as many at the large size).
// Every file is classified once per run, by path, as the client does; the two sides run
// in interleaved rounds after a warm-up (median, minimum and maximum of each, and the
// load average at the start).
//
// Usage: bench_filetype

#include <magic.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Source/Ledra/search/filetype/file_type.h"
#include "bench_timing.h"

namespace {

namespace fs = std::filesystem;

// The sample files and the code the recognizer gives each.
struct Sample {
    // Also the file's name in the samples folder and the end of each copy's name.
    const char* name;
    int code;
};

// File i belongs to entry i % 15, both when it is copied and when its code is checked. An entry
// added here needs a file of that name from makeSamples.
const Sample samples[] = {
    {"v7.tar", 16},     {"ustar.tar", 16},  {"odc.cpio", 15},   {"library.a", 12},  {"image.gif", 29},
    {"image.bmp", 35},  {"image.pcx", 34},  {"image.xpm", 31},  {"image.xbm", 24},  {"image.jpg", 30},
    {"intel.tif", 22},  {"motorola.tif", 21}, {"notes.txt", 9}, {"dos.txt", 9},     {"photo.jpg", 30},
};

// A nonzero status ends the program, so nothing is timed after a command reported failure.
void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void makeSamples(const fs::path& folder)
{
    // Each std::system call starts a shell of its own, so the change of folder has to be repeated
    // in every command.
    const std::string in = "cd '" + folder.string() + "' && ";
    // The unnamed stream is closed at the end of the statement, so the text is complete before
    // tar, cpio and ar pack it below.
    std::ofstream(folder / "notes.txt") << "A few words of plain text,\nas notes are written.\n";
    std::ofstream(folder / "dos.txt") << "Lines that end\r\nas DOS ends them\r\n";
    run(in + "tar --format=v7 -cf v7.tar notes.txt && tar --format=ustar -cf ustar.tar notes.txt");
    run(in + "echo notes.txt | cpio --quiet -o -H odc > odc.cpio && ar rc library.a notes.txt 2>/dev/null");
    for (const char* image : {"gif", "bmp", "pcx", "xpm", "xbm", "jpg"})
        run(in + "convert -size 64x48 gradient:red-blue image." + image);
    // The two TIFF files hold the same picture in opposite byte orders, for which the table
    // expects different codes: 22 for lsb, 21 for msb.
    run(in + "convert -size 64x48 gradient:red-blue -define tiff:endian=lsb intel.tif");
    run(in + "convert -size 64x48 gradient:red-blue -define tiff:endian=msb motorola.tif");
    run(in + "convert -size 64x48 gradient:red-blue photo.jpg && exiftool -q -overwrite_original -EXIF:Make=Canon "
             "-EXIF:Model=X photo.jpg");
}

std::vector<std::string> copies(const fs::path& samplesFolder, const fs::path& folder, int count)
{
    // copy_file fails on an existing target, so the copies of an earlier call have to go first.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        // File 17 takes entry 17 % 15 = 2 and becomes "17-odc.cpio"; the number keeps the names
        // distinct. Of 10,000 files, the first ten samples get 667 copies each and the last five
        // 666.
        const Sample& s = samples[static_cast<std::size_t>(i) % std::size(samples)];
        const fs::path copy = folder / (std::to_string(i) + "-" + s.name);
        fs::copy_file(samplesFolder / s.name, copy);
        paths.push_back(copy.string());
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/bench-filetype-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const fs::path root(pattern);
    fs::create_directories(root / "samples");
    makeSamples(root / "samples");

    magic_t magic = magic_open(MAGIC_NONE);
    // A null path makes libmagic load its default database.
    if (!magic || magic_load(magic, nullptr) != 0) {
        std::fprintf(stderr, "libmagic cannot load its database\n");
        return 1;
    }
    constexpr int files = 10000;
    std::printf("ours: getFileType stats and opens each file by path and reads its first bytes\n"
                "peer: magic_file (MAGIC_NONE, the system's compiled database) opens and reads each file by path\n"
                "both read the files from the page cache after the warm-up\n");
    const std::vector<bench::Case> cases = {
        {"getFileType", "magic_file (libmagic)", "10,000 files",
         [&](int scale) {
             // Copied before interleave is called, so the copying is in neither side's time.
             const std::vector<std::string> paths = copies(root / "samples", root / "copies", files * scale);
             long wrong = 0;
             long described = 0;
             const bench::Times times = bench::interleave(
                 [&] {
                     // Set back in each run, as the lambda runs many times: after interleave the
                     // variable holds the last run's count, not a sum over the rounds.
                     wrong = 0;
                     for (std::size_t i = 0; i < paths.size(); ++i) {
                         int32_t flag = 0;
                         const int code = getFileType(paths[i].c_str(), flag);
                         wrong += code != samples[i % std::size(samples)].code;
                     }
                 },
                 [&] {
                     described = 0;
                     // magic_file returns null on an error, so this counts the files that got some
                     // description, whether or not it fits the sample.
                     for (const std::string& path : paths)
                         described += magic_file(magic, path.c_str()) != nullptr;
                 });
             bench::expectSame(wrong, 0, "files the recognizer took for another kind");
             bench::expectSame(described, static_cast<long>(paths.size()), "files libmagic described");
             return times;
         }},
    };
    const int status = bench::runCases(cases, argc, argv);
    // The peer's lambda uses this handle, so it is closed only after runCases has returned.
    magic_close(magic);
    fs::remove_all(root);
    return status;
}
