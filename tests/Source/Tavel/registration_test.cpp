/*
 * Checks how registerFileTypes makes the editor known to the desktop: it writes a desktop entry
 * and adds that entry to the user's association list. Each test works in the XDG folders of its
 * fixture, calls the function, then reads both files back as bytes. The associations are also read
 * through FileTypeRegistry, which shows that the written files are understood as well as well
 * formed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QMimeDatabase>

#include <algorithm>
#include <string>
#include <vector>

#include "Source/Tavel/file_types.h"
#include "frond/file_type_registry.h"
#include "tavel_test_support.h"

namespace {

using qor_test::contentOf;
using qor_test::readBytes;
using qor_test::writeBytes;

// The blank in the folder name is deliberate: the Exec line must quote the path, or it would be
// read as two words.
const std::string program = "/opt/my tools/Tavel";
// The types of the three extensions in the shared MIME database (.xsd may be plain XML).
std::vector<std::string> types()
{
    std::vector<std::string> names;
    for (const char* extension : {"xml", "xsl", "xsd"}) {
        const std::string name =
            QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension)
                .name()
                .toStdString();
        // Keeps each type once, in order of first appearance. If .xsd resolves to application/xml
        // like .xml, the result has two names instead of three; the MimeType line is compared in
        // this order.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

// xdg must be declared first, because entry and list are built from its folders.
class RegistrationTest : public ::testing::Test {
protected:
    tavel_test::XdgFolders xdg;
    std::string entry = xdg.data + "/applications/tavel.desktop";
    std::string list = xdg.config + "/mimeapps.list";

    RegistrationTest() { std::filesystem::create_directories(xdg.data + "/applications"); }
};

TEST_F(RegistrationTest, TheEntryIsAddedBesideTheDefaults)
{
    const std::string before = "[Default Applications]\napplication/xml=firefox.desktop;\n\n"
                               "[Added Associations]\ntext/plain=gedit.desktop;\napplication/xml=code.desktop;\n";
    writeBytes(list, before);
    registerFileTypes(program.c_str());

    const std::string desktop = readBytes(entry);
    EXPECT_NE(desktop.find("\nName=Edit XML\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nExec=\"/opt/my tools/Tavel\" %f\n"), std::string::npos) << desktop;
    std::string listed;
    for (const std::string& type : types())
        listed += type + ";";
    EXPECT_NE(desktop.find("\nMimeType=" + listed + "\n"), std::string::npos) << desktop;
    // The validator's messages and its exit status are captured together, so "0" alone means
    // success without a single warning.
    EXPECT_EQ(qor_test::commandOutput("desktop-file-validate '" + entry + "' 2>&1; echo $?"), "0\n");

    const std::string after = readBytes(list);
    // The default application stays untouched, and the entry goes behind code.desktop, which keeps
    // its precedence.
    EXPECT_EQ(after.rfind("[Default Applications]\napplication/xml=firefox.desktop;\n\n[Added Associations]\n"
                          "text/plain=gedit.desktop;\napplication/xml=code.desktop;tavel.desktop;\n",
                          0),
              0u)
        << after;
    // application/xml had a line to extend; the other types get a new one.
    for (const std::string& type : types())
        if (type != "application/xml") {
            EXPECT_NE(after.find("\n" + type + "=tavel.desktop;\n"), std::string::npos) << after;
        }

    // Each type now has the entry, found as the verb with its command.
    for (const char* extension : {"xml", "xsl", "xsd"}) {
        frond::FileTypeRegistry record;
        // read returns false when it has found the verb, and true when there is none.
        EXPECT_FALSE(record.read(extension, "edit")) << extension;
        EXPECT_EQ(std::string(record.command.getText()), "\"/opt/my tools/Tavel\" %f");
        EXPECT_EQ(std::string(record.verbLabel.getText()), "Edit XML");
    }

    // Twice: both files as after the first time.
    registerFileTypes(program.c_str());
    EXPECT_EQ(readBytes(entry), desktop);
    EXPECT_EQ(readBytes(list), after);
}

TEST_F(RegistrationTest, AReadOnlyConfigurationIsPassedOverSilently)
{
    ::chmod(xdg.config.c_str(), 0555);
    // Root may write in spite of the folder's mode, so the check has to run as an ordinary user.
    qor_test::asOrdinaryUser([&] {
        EXPECT_NO_THROW(registerFileTypes(program.c_str()));
        EXPECT_FALSE(contentOf(xdg.config + "/mimeapps.list").has_value());
    });
    ::chmod(xdg.config.c_str(), 0700);
    // The folder is writable again by now, so the fixture can clear it away.
    frond::FileTypeRegistry record;
    EXPECT_TRUE(record.read("xml", "edit")) << "no association: no verb";
}

} // namespace
