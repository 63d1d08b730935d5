// The file-type record on the freedesktop files, in temporary XDG folders: the entry
// and the association lines written and read back, the user's other associations and
// default applications kept, a second registration changing no byte, a configuration
// folder the user cannot write, and what read answers when a part is missing.

#include <gtest/gtest.h>

#include <QMimeDatabase>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frond/file_type_registry.h"
#include "frond/text.h"
#include "tests/qor/support.h"

namespace {

using frond::FileTypeRegistry;
using qor::STRING;

// Checks the record of an editor's file types by writing it through FileTypeRegistry and reading
// the resulting files as bytes and through a fresh record. The fixture points XDG_DATA_HOME and
// XDG_CONFIG_HOME into a temporary folder, so the desktop entry and mimeapps.list land there and
// not in the user's own. Expected type names come from the MIME database at run time, because they
// depend on the system. In read and write a true answer means that something was missing or
// failed, so success is checked with EXPECT_FALSE.
const char* editorExtensions[] = {"xml", "xsl", "xsd"};

// MatchExtension goes by the file name alone, so file.xml need not exist.
std::string typeOf(const char* extension)
{
    return QMimeDatabase()
        .mimeTypeForFile(QStringLiteral("file.") + QLatin1String(extension), QMimeDatabase::MatchExtension)
        .name()
        .toStdString();
}

// The editor's types in order, each once (the shared database may give two
// extensions one type).
std::vector<std::string> editorTypes()
{
    std::vector<std::string> types;
    // Keeps the order of first appearance: if xml and xsd had the same type, it would stand once,
    // in xml's place.
    for (const char* extension : editorExtensions)
        if (std::find(types.begin(), types.end(), typeOf(extension)) == types.end())
            types.push_back(typeOf(extension));
    return types;
}

// tmp has to be declared before the two environment members, whose initialisers use its path.
// Destruction runs in reverse, so the variables are restored before the folder object goes.
class FileTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made beforehand because some tests write the entry and the list directly, without going
        // through the registry.
        std::filesystem::create_directories(tmp / "data/applications");
        std::filesystem::create_directories(tmp / "config");
    }

    // The editor's record for the extension, as the editor writes it.
    FileTypeRegistry editorRecord(const char* extension)
    {
        FileTypeRegistry record;
        // Comes first because it fills in the extension key and the type, which write needs. Its
        // answer is ignored: before the first registration no verb is found, yet the type is set
        // all the same.
        record.read(extension, "edit");
        record.verb = "edit";
        record.verbLabel = "Edit &XML";
        // Only the program is quoted. The %f stays outside, since the Exec key does not allow
        // field codes inside a quoted argument.
        record.command = frond::execArgument(program) + " %f";
        return record;
    }
    void registerEditor()
    {
        for (const char* extension : editorExtensions)
            EXPECT_FALSE(editorRecord(extension).write()) << extension;
    }

    std::string entryPath() const { return tmp / "data/applications/tavel.desktop"; }
    std::string listPath() const { return tmp / "config/mimeapps.list"; }

    qor_test::TempFolder tmp;
    qor_test::ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    qor_test::ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").c_str()};
    // The space in the path is deliberate: it forces the quoting that the Exec checks look for.
    STRING program = "/opt/Ledra Suite/bin/Tavel";
};

TEST_F(FileTypes, TheEditorsEntryAndAssociationsAreWrittenAndReadBack)
{
    registerEditor();

    const std::string entry = qor_test::readBytes(entryPath());
    // The ampersand in "Edit &XML" marks a menu shortcut and is dropped in the entry, so the label
    // also reads back as "Edit XML".
    EXPECT_NE(entry.find("Name=Edit XML\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec=\"/opt/Ledra Suite/bin/Tavel\" %f\n"), std::string::npos) << entry;
    // The one MimeType line collects all the types, each closed by a semicolon, while the list
    // file has a line per type. Both follow the order in which the extensions are registered.
    std::string listed = "MimeType=";
    std::string associations = "[Added Associations]\n";
    for (const std::string& type : editorTypes()) {
        listed += type + ";";
        associations += type + "=tavel.desktop;\n";
    }
    EXPECT_NE(entry.find(listed + "\n"), std::string::npos) << entry;
    // Needs desktop-file-validate on the PATH. The single quotes keep the shell from splitting the
    // path.
    EXPECT_EQ(std::system(("desktop-file-validate '" + entryPath() + "'").c_str()), 0);

    const std::string list = qor_test::readBytes(listPath());
    // The whole file is compared, so any extra section or blank line would fail.
    EXPECT_EQ(list, associations);

    for (const char* extension : editorExtensions) {
        // A fresh record, so that what is checked can come from nowhere but the files and the MIME
        // database.
        FileTypeRegistry record;
        EXPECT_FALSE(record.read(extension, "edit")) << extension;
        EXPECT_EQ(record.extensionKey, STRING(".") + extension);
        EXPECT_EQ(record.typeName, STRING(typeOf(extension).c_str()));
        EXPECT_FALSE(record.typeText.isEmpty());
        EXPECT_EQ(record.verbLabel, "Edit XML");
        EXPECT_EQ(record.command, "\"/opt/Ledra Suite/bin/Tavel\" %f");
    }
}

TEST_F(FileTypes, TheUsersOtherLinesStayAsTheyWere)
{
    const std::string xml = typeOf("xml");
    // The expected text below treats xml's line apart from the others, which holds only if xml's
    // type comes first.
    ASSERT_EQ(editorTypes().front(), xml);
    std::string added;
    for (const std::string& type : editorTypes())
        if (type != xml)
            added += type + "=tavel.desktop;\n";
    // xml has a default and an added association of other programs, and xsd's type has a removed
    // one, so each section has a line that registering could disturb.
    const std::string before = "# the user's own\n[Default Applications]\n" + xml +
                               "=firefox.desktop;\ntext/plain=gedit.desktop;\n\n[Added Associations]\n" + xml +
                               "=other.desktop;\nimage/png=gimp.desktop;\n\n[Removed Associations]\n" + typeOf("xsd") +
                               "=old.desktop;\n";
    qor_test::writeBytes(listPath(), before);

    registerEditor();

    const std::string after = qor_test::readBytes(listPath());
    // xml's existing line gets tavel.desktop after other.desktop. Types without a line get new
    // ones at the end of the section, before the blank line that separates it from the next. The
    // defaults and the removed associations stay the same.
    EXPECT_EQ(after, "# the user's own\n[Default Applications]\n" + xml +
                         "=firefox.desktop;\ntext/plain=gedit.desktop;\n\n[Added Associations]\n" + xml +
                         "=other.desktop;tavel.desktop;\nimage/png=gimp.desktop;\n" + added +
                         "\n[Removed Associations]\n" +
                         typeOf("xsd") + "=old.desktop;\n");
}

TEST_F(FileTypes, RegisteringTwiceChangesNoByte)
{
    registerEditor();
    const std::string entry = qor_test::readBytes(entryPath());
    const std::string list = qor_test::readBytes(listPath());
    // This time read finds the verb already recorded, so the second round starts from filled
    // records and still must not append a second tavel.desktop.
    registerEditor();
    EXPECT_EQ(qor_test::readBytes(entryPath()), entry);
    EXPECT_EQ(qor_test::readBytes(listPath()), list);
}

TEST_F(FileTypes, AConfigurationFolderTheUserCannotWriteIsPassedOverSilently)
{
    // Takes away the write bit but leaves reading and searching, so that the list cannot be
    // created while the folder can still be looked into.
    std::filesystem::permissions(tmp / "config", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
    std::filesystem::permissions(tmp / "data", std::filesystem::perms::all);
    // The root is opened as well, because another user has to pass through it to reach data and
    // config.
    std::filesystem::permissions(tmp.root, std::filesystem::perms::all);
    // Run as an ordinary user because root is not held back by permission bits.
    qor_test::asOrdinaryUser([&] {
        FileTypeRegistry record = editorRecord("xml");
        // False although no list was written: the folder that refuses is not reported as a
        // failure.
        EXPECT_FALSE(record.write());
        EXPECT_FALSE(std::filesystem::exists(listPath()));
        EXPECT_TRUE(record.read("xml", "edit")); // no association, so no verb
    });
    // Gives the owner write access again before the fixture cleans up.
    std::filesystem::permissions(tmp / "config", std::filesystem::perms::owner_all);
}

TEST_F(FileTypes, ReadIsFalseOnlyWhenTypeVerbAndCommandAreAllFound)
{
    const std::string xml = typeOf("xml");
    const std::string entryStart = "[Desktop Entry]\nType=Application\nName=Edit XML\n";
    // Each of the first four cases lacks one thing. In the last, tavel.desktop stands second after
    // an entry that has no file, so the search has to go on past the first name.
    const struct {
        const char* what;
        std::string list;
        std::string entry;
        bool missing;
    } cases[] = {
        {"no association", "", entryStart + "Exec=tavel %f\nX-qor-Verb=edit\n", true},
        {"an association to an entry of another verb", "[Added Associations]\n" + xml + "=tavel.desktop;\n",
         entryStart + "Exec=tavel %f\nX-qor-Verb=open\n", true},
        {"an entry without a command", "[Added Associations]\n" + xml + "=tavel.desktop;\n",
         entryStart + "X-qor-Verb=edit\n", true},
        {"the association only under the defaults", "[Default Applications]\n" + xml + "=tavel.desktop;\n",
         entryStart + "Exec=tavel %f\nX-qor-Verb=edit\n", true},
        {"all found", "[Added Associations]\n" + xml + "=other.desktop;tavel.desktop;\n",
         entryStart + "Exec=tavel %f\nX-qor-Verb=edit\n", false},
    };
    for (const auto& c : cases) {
        qor_test::writeBytes(listPath(), c.list);
        qor_test::writeBytes(entryPath(), c.entry);
        FileTypeRegistry record;
        // A marker: a read that misses something must leave the command as it was, and only a full
        // find replaces it.
        record.command = "kept";
        EXPECT_EQ(record.read("xml", "edit"), c.missing) << c.what;
        // The type comes from the extension alone, so it is filled in even when the association or
        // verb is missing.
        EXPECT_EQ(record.typeName, STRING(xml.c_str())) << c.what;
        EXPECT_EQ(record.command, c.missing ? "kept" : "tavel %f") << c.what;
    }

    // An extension without a type leaves typeName alone, but the key with its leading dot is still
    // set.
    FileTypeRegistry unknown;
    unknown.typeName = "kept";
    EXPECT_TRUE(unknown.read("no-such-extension-here", "edit"));
    EXPECT_EQ(unknown.typeName, "kept");
    EXPECT_EQ(unknown.extensionKey, ".no-such-extension-here");

    // Removed first, so that the check below shows what write did: a record with a command but no
    // type is refused and creates no list.
    std::filesystem::remove(listPath());
    FileTypeRegistry noType;
    noType.command = "tavel %f";
    EXPECT_TRUE(noType.write());
    EXPECT_FALSE(std::filesystem::exists(listPath()));
}

TEST(ExecArgument, QuotesWhatTheExecKeyReserves)
{
    // In the third case the quote, dollar, backquote and backslash each get a backslash inside the
    // added quotes. An empty argument becomes a pair of quotes, as it would otherwise vanish from
    // the command line.
    const struct {
        const char* argument;
        const char* written;
    } cases[] = {
        {"/usr/bin/Tavel", "/usr/bin/Tavel"},
        {"/opt/Ledra Suite/Tavel", "\"/opt/Ledra Suite/Tavel\""},
        {"/opt/a\"b$c`d\\e", "\"/opt/a\\\"b\\$c\\`d\\\\e\""},
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frond::execArgument(c.argument), c.written) << c.argument;
}

} // namespace
