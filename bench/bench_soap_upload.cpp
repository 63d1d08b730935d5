// sAddVersion of 50 MB to the test service (tests/support/ledra_service.py on loopback)
// against curl posting the same request envelope to the same service in the same run:
// both make the service parse, decode and store one 50 MB version, so the difference is
// what our side adds (Base64, the envelope, sending, reading the answer). After a
// warm-up the rounds interleave the two, the order turned each round; each stored
// version is deleted outside the timing. Prints the load average, median, minimum and
// maximum of each side, the ratio of the medians, and our peak memory over the content
// size.

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Source/Ledra/remote/service/ledra_service.h"
#include "bench_service.h"
#include "bench_timing.h"
#include "qor/array.h"
#include "qor/base64.h"
#include "qor/number_text.h"

extern char** environ;

namespace {

constexpr std::size_t contentSize = 50u * 1000 * 1000;

// A field of /proc/self/status in kB.
long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(wanted, 0) == 0)
            return std::stol(line.substr(wanted.size()));
    return -1;
}

// Sets the peak resident size back to the present one.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Deletes the file's newest version.
void deleteNewest(LedraService& client, int32_t file)
{
    qor::Array<VersionRecord_t> versions;
    LedraService::readVersionRecords(versions, client.sGetVersions(file, 0));
    if (versions.size() != 1) {
        std::fprintf(stderr, "bench_soap_upload: no version was stored\n");
        std::exit(1);
    }
    client.sDeleteVersion(file, versions[0].id);
}

// The stored current version, read back and compared with the content.
void expectStored(LedraService& client, const std::string& base, int32_t file, const qor::ArrayOfData& content,
                  const char* side)
{
    const std::string url = base + "viewDoc.php?ID=" + std::to_string(file);
    client.sendRequest("GET", url.c_str(), 1 << 20, nullptr, nullptr, 0);
    const qor::ArrayOfData& stored = client.responseCache[qor::CI_STRING(url.c_str())].body;
    const bool same = stored.size() == content.size() &&
                      std::equal(stored.getStorage(), stored.getStorage() + stored.size(), content.getStorage());
    client.purgeCache(false);
    if (!same) {
        std::fprintf(stderr, "bench_soap_upload: %s stored other bytes (%u of %u)\n", side, stored.size(),
                     content.size());
        std::exit(1);
    }
}

} // namespace

int main()
{
    if (run("command -v curl >/dev/null && command -v python3 >/dev/null") != 0) {
        std::printf("bench_soap_upload: needs curl and python3\n");
        return 1;
    }
    bench::printLoadAverage();
    char pattern[] = "/tmp/bench-soap-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    {
        bench::TestServiceProcess service(root);
        if (service.port == 0) {
            std::printf("bench_soap_upload: the test service did not start (%s/service.log)\n", root.c_str());
            return 1;
        }
        LedraService client((service.base() + "service.php?wsdl").c_str(), "", "");
        ItemRecord_t file;
        file.parentID = 1;
        file.item_type = RemoteItemType::file;
        file.name = "big.bin";
        client.sUpdateItem(file);

        qor::ArrayOfData content;
        content.setCapacity(static_cast<uint32_t>(contentSize), true);
        for (std::size_t i = 0; i < contentSize; ++i)
            content.elementAt(static_cast<uint32_t>(i)) = static_cast<char>((i * 131) ^ (i >> 11));

        // The peer posts the envelope that our side sends, as bytes in a file.
        const std::string envelopeFile = root + "/envelope.xml";
        client.prepareOperation("sAddVersion");
        client.setParameter("itemID", qor::formatNumber(file.id));
        client.setParameter("mimeType", "application/octet-stream");
        client.setParameter("description", "bench");
        client.setParameter("encodedData", qor::encodeBase64(content));
        client.setParameter("modTime", "0");
        {
            const qor::STRING text = client.envelope->generateWithHeader(qor::STRING(), qor::STRING());
            std::ofstream(envelopeFile, std::ios::binary).write(text.getText(), text.getLength());
        }
        client.prepareOperation("sCanReserve"); // frees the prepared envelope
        const std::string curl = "curl -s -f -o /dev/null -H 'Content-Type: text/xml' -H 'Expect:' "
                                 "-H 'SOAPAction: \"urn:LedraService#sAddVersion\"' --data-binary @'" +
                                 envelopeFile + "' '" + service.base() + "service.php'";

        // Each side stores once and the stored bytes are read back, so that a timing never
        // hides an upload that stored less; each stored version is deleted before the next
        // run, outside the timing.
        bool stored = false;
        const auto deleteStored = [&] {
            if (stored)
                deleteNewest(client, file.id);
            stored = false;
        };
        long peakKb = 0, growthKb = 0;
        const std::vector<bench::Side> sides = {
            {"LedraService::sAddVersion", "Base64 and the envelope made in the process, then posted",
             [&] {
                 const long before = statusKb("VmRSS");
                 resetPeak();
                 client.sAddVersion(file.id, "application/octet-stream", "bench", content, 0);
                 const long peak = statusKb("VmHWM");
                 peakKb = std::max(peakKb, peak);
                 growthKb = std::max(growthKb, peak - before);
                 stored = true;
             },
             deleteStored},
            {"curl --data-binary", "the same envelope, made before the timing, posted from a file",
             [&] {
                 if (run(curl) != 0) {
                     std::printf("bench_soap_upload: curl failed\n");
                     std::exit(1);
                 }
                 stored = true;
             },
             deleteStored},
        };
        for (const bench::Side& side : sides) {
            side.run();
            expectStored(client, service.base(), file.id, content, side.name.c_str());
            deleteStored();
        }
        const std::vector<bench::Stats> stats = bench::compare(sides);
        deleteStored();
        const double megabytes = static_cast<double>(contentSize) / 1e6;
        bench::printComparison(("sAddVersion of " + std::to_string(static_cast<int>(megabytes)) +
                                " MB to the test service on loopback (the service parses, decodes and stores it)")
                                   .c_str(),
                               sides, stats);
        std::printf("our peak memory during the call: %.2f x the content (%.0f MiB resident at the peak, of which "
                    "%.0f MiB grew during the call: %.2f x the content)\n",
                    static_cast<double>(peakKb) * 1024 / static_cast<double>(contentSize), peakKb / 1024.0,
                    growthKb / 1024.0, static_cast<double>(growthKb) * 1024 / static_cast<double>(contentSize));
    }
    std::filesystem::remove_all(root);
    return 0;
}
