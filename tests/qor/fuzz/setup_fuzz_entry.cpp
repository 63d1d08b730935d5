/*
 * Uses the same bytes in two roles: as a setup description, and as the record of an earlier
 * installation. Both are read from one file in a scratch folder that is made on first use and
 * shared by all later inputs. A description that is accepted also has its destinations resolved
 * and a record written. The result joins the outcome of the first role to the number of obsolete
 * files found in the second.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Source/Installer/install_places.h"
#include "Source/Installer/installed_items.h"
#include "Source/Installer/setup_description.h"
#include "Source/Installer/setup_log.h"
#include "fuzz_entry.h"
#include "qor/exceptions.h"

namespace qor_fuzz {

namespace {

// A folder of the process, removed at its end, with a setup folder holding PROGRAM/App, so that a
// description may name a file that is there.
struct ScratchFolder {
    std::string path;
    ~ScratchFolder()
    {
        // With an error code passed in, a folder that cannot be removed is reported there instead
        // of by an exception, which must not leave a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::string& scratchFolder()
{
    // A static object, so the folder is made once and its destructor removes it when the process
    // ends normally.
    static const ScratchFolder folder{[] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/ledra-fuzz-setup-XXXXXX";
        // mkdtemp replaces the six X in place, so the paths built from the pattern below hold the
        // real folder name.
        check(::mkdtemp(pattern.data()) != nullptr, "a scratch folder");
        check(::mkdir((pattern + "/setup").c_str(), 0700) == 0 && ::mkdir((pattern + "/setup/PROGRAM").c_str(), 0700) == 0,
              "the setup folder");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any description is read.
        std::ofstream(pattern + "/setup/PROGRAM/App") << "app";
        return pattern;
    }()};
    return folder.path;
}

void writeInput(const std::string& path, const uint8_t* data, std::size_t size)
{
    // Truncating matters because each input overwrites the same file: a short input after a long
    // one must not keep the old tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    check(out.good(), "the input written");
}

} // namespace

std::string readSetupInput(const uint8_t* data, std::size_t size)
{
    const std::string setup = scratchFolder() + "/setup/setup.xml";
    writeInput(setup, data, size);
    // Stays in place if any step in the block throws a library exception, including resolving a
    // destination or writing the record.
    std::string outcome = "refused";
    try {
        const installer::SetupDescription description = installer::readSetupDescription(qor::STRING(setup.c_str()));
        check(description.setup != nullptr, "a description has its setup element");
        check(!description.hasBde || (!description.aliasName.isEmpty() && !description.bdeResource.isEmpty()),
              "an engine has its alias and resource");
        for (uint32_t g = 0; g < description.groups.size(); ++g) {
            const installer::GroupInfo& group = description.groups[g].value;
            for (uint32_t i = 0; i < group.files.size(); ++i)
                check(group.files[i].beginsWith("/"), "sources are absolute");
            // The result is dropped; the call is made for its own run over whatever destination
            // the input holds.
            installer::resolveDestination(description.app, group.destination);
        }
        // The record of it, written and read back as an earlier one.
        installer::InstalledItems record(*description.setup);
        record.addFile(qor::STRING((scratchFolder() + "/dest/App").c_str()), installer::fileModeNew, "PROGRAM");
        record.write(qor::STRING((scratchFolder() + "/record.xml").c_str()));
        outcome = "groups" + std::to_string(description.groups.size());
    } catch (const qor::LibraryException&) {
    }

    // The same bytes as an earlier installation's record.
    installer::SetupLog log(qor::STRING((scratchFolder() + "/setup.log").c_str()));
    installer::ObsoleteFiles obsolete;
    // Runs even when the description was refused and stands outside the block above, so an
    // exception from here reaches the caller.
    installer::readInstalledItems(qor::STRING(setup.c_str()), obsolete, log);
    for (uint32_t i = 0; i < obsolete.list().size(); ++i)
        check(!obsolete.list()[i].isEmpty(), "an obsolete file has a path");
    // A description with two groups and no obsolete files gives "groups2_0"; a refused one gives
    // "refused_0".
    return outcome + "_" + std::to_string(obsolete.list().size());
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::readSetupInput(data, size);
    return 0;
}
#endif
