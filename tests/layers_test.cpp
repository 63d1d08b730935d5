// The layers as their includes show them: a file of a lower layer never includes one
// of a higher layer. Each rule binds a group of files and names the includes they may
// not have; a new layer or library is one more row of the table. The headers of a Qt
// module are those in its include folder, as the build found it. A class declared
// ahead ("class QWidget;") reaches a layer as an include would, so the forward
// declarations have a table of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Patterns = std::vector<std::string>;

// A pattern ending in '/' takes everything under that folder; any other one is a
// shell pattern within one folder ("qor/*.h").
bool matches(const std::string& path, const Patterns& patterns)
{
    for (const std::string& pattern : patterns) {
        if (pattern.back() == '/' ? path.rfind(pattern, 0) == 0
                                  : ::fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0)
            return true;
    }
    return false;
}

Patterns operator+(Patterns a, const Patterns& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The groups of files, by what they hold.
const Patterns textLayer = {"qor/base64.*",   "qor/charset.*",   "qor/exceptions.*",  "qor/number_text.*",
                            "qor/phonetic.*", "qor/string.*",    "qor/string_buffer.*", "qor/string_charset.cpp",
                            "qor/text_match.*", "qor/tokenizer.*", "qor/wide_string.*"};
const Patterns characterTables = {"qor/charset.*"};
const Patterns codec = {"qor/binary_codec.*"};
const Patterns streams = {"qor/binary_codec.h", "qor/memory_stream.h", "qor/output_file_stream.h", "qor/stream_io.h"};
const Patterns safeSave = {"qor/safe_save.h", "qor/safe_save_mode.h", "qor/detail/safe_save_session.h",
                           "qor/output_file_stream.h", "qor/stream_io.h"};
const Patterns filesAndListings = {"qor/file.h", "qor/directory.h", "qor/detail/os.h", "qor/rfile.h",
                                   "qor/diff_files.h", "qor/binary_file.h"};
const Patterns coreLibrary = {"qor/*", "qor/detail/*"};
const Patterns qt = {"Q*", "Qt*/*"};
const Patterns frondCore = {"frond/dialogs.*", "frond/display_check.*", "frond/silent_abort.h", "frond/startup_message.*",
                            "frond/text.h",       "frond/version_info.*"};
const Patterns frondWidgets = {"frond/application.*", "frond/application_object.*", "frond/modal_dialogs.*", "frond/directory_selector.*",
                               "frond/exception_box.*", "frond/startup_window.*", "frond/wait_cursor.h",
                               "frond/gdi.*",           "frond/device.*",         "frond/viewer/"};
const Patterns repository = {"Source/Ledra/repository/"};
const Patterns repositoryForms = {"Source/Ledra/forms/"};
const Patterns client = {"Source/Ledra/client/"};
const Patterns taskKinds = {"Source/Ledra/tasks/"};
const Patterns progressWindow = {"Source/Ledra/client/core/progress/"};
const Patterns xmlEditing = {"Source/Ledra/client/xmledit/"};
const Patterns fullTextIndex = {"Source/Ledra/search/storage_key.h", "Source/Ledra/search/ledra_index.h",
                                "Source/Ledra/search/index_file.*"};
const Patterns attributeValues = {"Source/Ledra/search/attribute_values*"};
const Patterns ourCode = {"qor/", "frond/", "Source/"};
const Patterns remoteService = {"Source/Ledra/remote/service/"};
const Patterns backgroundProgram = {"Source/LedraBG/"};
const Patterns clientCore = {"Source/Ledra/client/core/"};
// The units of the model below the client, each linked by programs without windows
// or on the forms.
const Patterns modelUnits = {"Source/Ledra/search/", "Source/Ledra/crypto/", "Source/Ledra/tasks/",
                             "Source/Ledra/remote/", "Source/Ledra/web/"};
const Patterns remoteClient = {"Source/Ledra/remote/"};
// The installer's library; its programs' windows stand beside it.
const Patterns installerLibrary = {"Source/Installer/*"};
// The data-aware item models that forms bind to their grids; statements,
// connections and their errors stay in the database layer.
const Patterns sqlModels = {"QSqlTableModel", "QSqlQueryModel", "QSqlRelationalTableModel", "QSqlRelationalDelegate",
                            "QSqlRecord"};

// Every header of the Qt module, by its class name ("QPainter") and with its folder
// ("QtGui/QPainter").
Patterns qtModule(const std::string& module)
{
    Patterns headers{module + "/*"};
    const std::filesystem::path folder = std::filesystem::path(LEDRA_QT_HEADERS) / module;
    std::error_code missing; // TheQtModulesHaveTheirHeaders says so
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
        headers.push_back(entry.path().filename().string());
    return headers;
}
const Patterns qtGui = qtModule("QtGui");
const Patterns qtWidgets = qtModule("QtWidgets");
const Patterns qtSql = qtModule("QtSql");
const Patterns engineLibraries = {"sqlite3.h", "sqlite3ext.h", "libpq-fe.h", "postgresql/*"};
const Patterns posixFileHeaders = {"unistd.h", "fcntl.h", "dirent.h", "sys/stat.h", "sys/random.h",
                                   "sys/sysmacros.h"};

struct Rule {
    const char* why;     // said when the rule is broken
    Patterns files;      // the files it binds
    Patterns exempt;     // files among them that it leaves alone
    Patterns forbidden;  // the includes those files may not have
    Patterns allowed = {}; // includes among the forbidden ones that they may have
};

const Rule rules[] = {
    {"the text layer never reaches files, listings, streams or the safe save", textLayer, {},
     filesAndListings + streams + safeSave},
    {"the character tables never include STRING or the exceptions", characterTables, {},
     {"qor/string.h", "qor/exceptions.h"}},
    {"the binary codec never includes files, listings or the safe save", codec, {}, filesAndListings + safeSave},
    {"nothing below the database layer includes Qt", {"qor/"}, {"qor/vcl/"}, qt},
    {"the XML library never includes the HTML classes built on it", {"qor/xml/"}, {"qor/xml/xslt/"}, {"qor/html/"}},
    {"the XML and HTML libraries never include the XSLT layer built on them", {"qor/xml/", "qor/html/"},
     {"qor/xml/xslt/"}, {"qor/xml/xslt/"}},
    {"libxml2 and libxslt are the XSLT layer's alone: the XML library stays on the standard library", ourCode,
     {"qor/xml/xslt/"}, {"libxml/*", "libxslt/*", "libexslt/*"}},
    {"the XML library knows no network: remote schemas come through a fetcher", {"qor/xml/"}, {}, {"qor/net/"}},
    // file.h declares the public calls by name with the system's types; the locks
    // take the thread's id from the system. The programs' code calls the file layer.
    {"the file layer's POSIX calls live in its OS layer", coreLibrary + Patterns{"Source/"},
     {"qor/detail/os.*", "qor/file.h", "qor/locker.cpp"}, posixFileHeaders},
    {"frond_core stands on Qt Core alone", frondCore, {}, qtGui + qtWidgets + frondWidgets},
    {"the repository needs no Qt Widgets or Qt Gui: it draws through its canvas", repository, {},
     qtGui + qtWidgets + frondWidgets},
    {"the repository never reaches the client or the forms", repository, {}, client + repositoryForms},
    {"the repository's forms never reach the client built on them", repositoryForms, {}, client},
    {"the repository never reaches the task kinds built on it", repository, {}, taskKinds},
    {"the task kinds need no Qt Widgets or Qt Gui: their windows are the client's", taskKinds, {},
     qtGui + qtWidgets + frondWidgets},
    {"the task kinds never reach the client or the forms", taskKinds, {}, client + repositoryForms},
    {"Qt SQL is used only in the database layer", ourCode, {"qor/vcl/"}, qtSql, sqlModels},
    {"the engines' own client libraries are used only in the database layer, on the handles Qt's drivers open",
     ourCode, {"qor/vcl/"}, engineLibraries},
    {"the progress window knows no repository", progressWindow, {}, repository},
    {"the XML editing windows know no repository and no client: the stand-alone editor links them", xmlEditing, {},
     repository + repositoryForms + client, xmlEditing},
    {"the remote service stands on the network library alone", remoteService, {},
     qt + repository + client + Patterns{"frond/"}},
    {"the remote items and the server list need no windows: theirs are the client's", remoteClient, {},
     qtGui + qtWidgets + frondWidgets + client + repositoryForms},
    {"the full-text index needs no windows: the background program links it", fullTextIndex, {},
     qtGui + qtWidgets + frondWidgets + client + repositoryForms},
    {"the attribute values are stored without widgets: the jobs' worker touches none", attributeValues, {},
     qtGui + qtWidgets + frondWidgets + client + repositoryForms},
    {"the model units of search, crypto, tasks and remote need no windows and never reach the client or the forms",
     modelUnits, {}, qtGui + qtWidgets + frondWidgets + client + repositoryForms},
    {"the background program stands on the client's core alone: the grid's units install the browser frames",
     backgroundProgram, {}, client, clientCore},
    {"Xlib is the idle source's alone", ourCode, {"frond/idle_source.cpp"}, {"X11/*"}},
    {"the installer's library needs no windows and no repository: Setup and Uninstall stand on it", installerLibrary, {},
     qtGui + qtWidgets + frondWidgets + repository + client + repositoryForms},
};

// The classes a group of files may not declare ahead: names matched as the includes
// are, so a Qt module's patterns name its classes.
struct DeclarationRule {
    const char* why;
    Patterns files;
    Patterns forbidden;
};

const DeclarationRule declarationRules[] = {
    {"the repository holds no widget: a window keeps its own controls", repository, qtGui + qtWidgets},
};

struct Include {
    std::string file; // relative to the repository
    int line;
    std::string target;
};

// Every source and header of the libraries and programs, relative to the repository.
std::vector<std::string> filesOfTheLibraries()
{
    const std::filesystem::path root(LEDRA_SOURCE_DIR);
    std::vector<std::string> files;
    for (const char* folder : {"qor", "frond", "Source"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
                files.push_back(std::filesystem::relative(entry.path(), root).string());
        }
    return files;
}

std::vector<Include> includesOfTheLibraries()
{
    const std::regex directive(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<Include> includes;
    for (const std::string& file : filesOfTheLibraries()) {
        std::ifstream in(std::string(LEDRA_SOURCE_DIR "/") + file);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch found;
            if (std::regex_search(text, found, directive))
                includes.push_back({file, line, found[1]});
        }
    }
    return includes;
}

// Every class declared ahead on a line of its own ("class Name;", "struct Name;"),
// with its file and line, as an Include of its name.
std::vector<Include> forwardDeclarationsOfTheLibraries()
{
    const std::regex declaration(R"(^\s*(?:class|struct)\s+(\w+)\s*;)");
    std::vector<Include> declarations;
    for (const std::string& file : filesOfTheLibraries()) {
        std::ifstream in(std::string(LEDRA_SOURCE_DIR "/") + file);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch found;
            if (std::regex_search(text, found, declaration))
                declarations.push_back({file, line, found[1]});
        }
    }
    return declarations;
}

TEST(Layers, LowerLayersNeverIncludeHigherOnes)
{
    const std::vector<Include> includes = includesOfTheLibraries();
    ASSERT_FALSE(includes.empty()) << "no sources under " << LEDRA_SOURCE_DIR;
    for (const Rule& rule : rules) {
        for (const Include& include : includes)
            if (matches(include.file, rule.files) && !matches(include.file, rule.exempt) &&
                matches(include.target, rule.forbidden) && !matches(include.target, rule.allowed))
                ADD_FAILURE() << include.file << ":" << include.line << " includes " << include.target << ": "
                              << rule.why;
    }
}

TEST(Layers, LowerLayersNeverDeclareTheClassesOfHigherOnes)
{
    const std::vector<Include> declarations = forwardDeclarationsOfTheLibraries();
    ASSERT_FALSE(declarations.empty()) << "no declarations under " << LEDRA_SOURCE_DIR;
    for (const DeclarationRule& rule : declarationRules)
        for (const Include& declared : declarations)
            if (matches(declared.file, rule.files) && matches(declared.target, rule.forbidden))
                ADD_FAILURE() << declared.file << ":" << declared.line << " declares class " << declared.target << ": "
                              << rule.why;
}

// A pattern that binds no file would leave its rule with nothing to check.
TEST(Layers, EveryGroupNamesFilesThatExist)
{
    const std::vector<std::string> files = filesOfTheLibraries();
    auto named = [&files](const std::string& pattern) {
        return std::any_of(files.begin(), files.end(),
                           [&](const std::string& file) { return matches(file, {pattern}); });
    };
    for (const Rule& rule : rules)
        for (const std::string& pattern : rule.files)
            EXPECT_TRUE(named(pattern)) << pattern << " (" << rule.why << ")";
    for (const DeclarationRule& rule : declarationRules)
        for (const std::string& pattern : rule.files)
            EXPECT_TRUE(named(pattern)) << pattern << " (" << rule.why << ")";
    for (const Patterns* group : {&textLayer, &characterTables, &codec, &streams, &safeSave, &filesAndListings,
                                  &frondWidgets, &repositoryForms, &client})
        for (const std::string& pattern : *group)
            EXPECT_TRUE(named(pattern)) << pattern;
}

// A module whose folder was not found would forbid nothing.
TEST(Layers, TheQtModulesHaveTheirHeaders)
{
    const struct {
        const Patterns& module;
        const char* header;
    } cases[] = {{qtGui, "QPainter"}, {qtGui, "QImage"}, {qtWidgets, "QWidget"}, {qtSql, "QSqlQuery"}};
    for (const auto& c : cases)
        EXPECT_TRUE(matches(c.header, c.module)) << c.header;
    EXPECT_FALSE(matches("QString", qtGui + qtWidgets + qtSql));
    EXPECT_FALSE(matches("QSqlTableModel", {"QSqlQuery"})) << "a pattern is the whole name";
}

} // namespace
