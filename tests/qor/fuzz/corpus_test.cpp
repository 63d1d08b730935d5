#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "fuzz_entry.h"

namespace {

// Hands each seed of the folder, by name and bytes, to the check; expects some seeds.
void forEachSeed(const char* folder, const std::function<void(const std::string&, const std::string&)>& check)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        check(entry.path().filename().string(), bytes);
        ++seeds;
    }
    EXPECT_GE(seeds, 5) << "the seed corpus is missing: " << folder;
}

const uint8_t* data(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// Every seed goes through the fuzz entry; the seeds named "valid-" must be readable
// containers, the others must be refused.
TEST(FuzzCorpus, SeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(qor_fuzz::readOneInput(data(bytes), bytes.size()), name.rfind("valid-", 0) == 0) << name;
    });
}

// Every CSS seed goes through the CSS entry; its name starts with the number of rules
// that the sheet holds.
TEST(FuzzCorpus, CssSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_CSS_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        const uint32_t rules = qor_fuzz::readCssInput(data(bytes), bytes.size());
        EXPECT_EQ(std::to_string(rules), name.substr(0, name.find('-'))) << name;
    });
}

// Every XML seed goes through the XML entry; its name starts with the number of problems
// that reading it finds.
TEST(FuzzCorpus, XmlSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_XML_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        const uint32_t problems = qor_fuzz::readXmlInput(data(bytes), bytes.size());
        EXPECT_EQ(std::to_string(problems), name.substr(0, name.find('-'))) << name;
    });
}

// Every HTML seed goes through the HTML entry; its name starts with the number of problems
// that reading it finds.
TEST(FuzzCorpus, HtmlSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_HTML_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        const uint32_t problems = qor_fuzz::readHtmlInput(data(bytes), bytes.size());
        EXPECT_EQ(std::to_string(problems), name.substr(0, name.find('-'))) << name;
    });
}

// The hand-written pages of the HTML tests are seeds too: each goes through the HTML
// entry with as many problems as its list beside it holds.
TEST(FuzzCorpus, HtmlTestPagesRunThroughTheEntry)
{
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LEDRA_HTML_TEST_PAGES)) {
        if (entry.path().extension() != ".html")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::path listPath = entry.path();
        std::ifstream list(listPath.replace_extension(".problems"));
        uint32_t listed = 0;
        for (std::string line; std::getline(list, line);)
            ++listed;
        EXPECT_EQ(qor_fuzz::readHtmlInput(data(bytes), bytes.size()), listed) << entry.path();
        ++pages;
    }
    EXPECT_GE(pages, 4);
}

// Every HTTP answer seed goes through the answer entry; its name starts with the status
// read, or "x" when a number in it was refused.
TEST(FuzzCorpus, HttpSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_HTTP_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        const int status = qor_fuzz::readHttpInput(data(bytes), bytes.size());
        EXPECT_EQ(status < 0 ? std::string("x") : std::to_string(status), name.substr(0, name.find('-'))) << name;
    });
}

// Every request seed goes through the server entry; its name starts with the status of
// the answer, 0 for none.
TEST(FuzzCorpus, HttpServerSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_HTTP_SERVER_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        const int status = qor_fuzz::serveHttpInput(data(bytes), bytes.size());
        EXPECT_EQ(std::to_string(status), name.substr(0, name.find('-'))) << name;
    });
}

// Every URL seed goes through the URL entry; its name starts with the number of bytes
// that encoding escapes.
TEST(FuzzCorpus, UrlSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_URL_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        const uint32_t escaped = qor_fuzz::checkUrlInput(data(bytes), bytes.size());
        EXPECT_EQ(std::to_string(escaped), name.substr(0, name.find('-'))) << name;
    });
}

// Every seed of the recognizer goes through its entry; its name starts with the code
// that it gets.
TEST(FuzzCorpus, FileTypeSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_FILETYPE_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        const uint8_t code = qor_fuzz::classifyInput(data(bytes), bytes.size());
        EXPECT_EQ(std::to_string(code), name.substr(0, name.find('-'))) << name;
    });
}

// Every seed of the EXIF reader goes through its entry; its name starts with what the
// reading gives: "read", "none" or "error" (a ReadError).
TEST(FuzzCorpus, ExifSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_EXIF_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        const qor_fuzz::ExifOutcome outcome = qor_fuzz::readExifInput(data(bytes), bytes.size());
        const char* said = outcome == qor_fuzz::ExifOutcome::read   ? "read"
                           : outcome == qor_fuzz::ExifOutcome::none ? "none"
                                                                    : "error";
        EXPECT_EQ(said, name.substr(0, name.find('-'))) << name;
    });
}

// Every SOAP seed goes through the SOAP entry; its name starts with what the list
// operation gave for it as an answer.
TEST(FuzzCorpus, SoapSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_SOAP_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(qor_fuzz::readSoapInput(data(bytes), bytes.size()), name.substr(0, name.find('-'))) << name;
    });
}

// Every seed of the index splitter goes through its entry; its name starts with the
// number of keys that the text gives.
TEST(FuzzCorpus, IndexSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_INDEX_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(std::to_string(qor_fuzz::splitIndexInput(data(bytes), bytes.size())), name.substr(0, name.find('-')))
            << name;
    });
}

// Every XSLT seed goes through the XSLT entry; its name starts with what it gives as a
// stylesheet and as a document.
TEST(FuzzCorpus, XsltSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_XSLT_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        const std::string outcome = qor_fuzz::transformXsltInput(data(bytes), bytes.size());
        EXPECT_EQ(outcome, name.substr(0, outcome.size())) << name;
    });
}

// Every schema seed goes through the schema entry; the seeds named "0-" are schemas
// the fixed document passes, the others give a problem.
TEST(FuzzCorpus, SchemaSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_SCHEMA_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        const std::string answer = qor_fuzz::validateSchemaInput(data(bytes), bytes.size());
        EXPECT_EQ(answer.empty(), name.rfind("0-", 0) == 0) << name << ": " << answer;
    });
}

// Every seed of the installer goes through its entry; its name starts with what the
// description and the record gave for it.
TEST(FuzzCorpus, SetupSeedsRunThroughTheEntry)
{
    forEachSeed(LEDRA_SETUP_FUZZ_CORPUS, [](const std::string& name, const std::string& bytes) {
        EXPECT_EQ(qor_fuzz::readSetupInput(data(bytes), bytes.size()), name.substr(0, name.find('-'))) << name;
    });
}

} // namespace
