// The installed-items record: what an earlier record leaves obsolete, a record that
// is no XML, and the record written whole through the safe save.

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "Source/Installer/installed_items.h"
#include "Source/Installer/setup_description.h"
#include "installer_support.h"
#include "qor/xml/parser.h"

namespace {

using namespace installer_test;
using qor::STRING;

// Puts an earlier record where an installation would have left it and reads back what it makes
// obsolete.
class EarlierRecord : public GroupInstallation {
protected:
    // The list and the log are the fixture's and are shared by the calls of one test; nothing is
    // cleared here between two calls. The paths come back in the list's order, which the first
    // test compares as well.
    std::vector<std::string> obsoleteAfterReading(const std::string& text)
    {
        const std::string path = put("dest/setup.xml", text);
        installer::readInstalledItems(STRING(path.c_str()), obsolete, log);
        std::vector<std::string> paths;
        for (uint32_t i = 0; i < obsolete.list().size(); ++i)
            paths.push_back(obsolete.list()[i].getText());
        return paths;
    }
};

TEST_F(EarlierRecord, OnlyFilesOfTheInstalledGroupsBecomeObsolete)
{
    // The DATA file is left out although its mode is "new", and so are the BDE file and the
    // directory element. A file without a mode still counts, as the shortcut shows. The group name
    // is compared with case: "data" is not DATA, so /d/data is in the result.
    EXPECT_EQ(obsoleteAfterReading("<?xml version=\"1.0\"?><setup><application/><uninstall><files>"
                                   "<file destination=\"/d/setup.log\" fileMode=\"new\" source=\"PROGRAM\"/>"
                                   "<file destination=\"/db/LEDRA.DB\" fileMode=\"new\" source=\"DATA\"/>"
                                   "<file destination=\"/bde/aliases.conf\" fileMode=\"skipped\" source=\"BDE\"/>"
                                   "<directory path=\"/d/sub\" source=\"PROGRAM\"/>"
                                   "<file destination=\"/p/Maker/Suite/preset\" fileMode=\"new\" source=\"Presets\"/>"
                                   "<file destination=\"/m/Suite.desktop\" source=\"STARTMENU\"/>"
                                   "<file destination=\"/d/data\" source=\"data\"/>"
                                   "</files></uninstall></setup>"),
              (std::vector<std::string>{"/d/setup.log", "/p/Maker/Suite/preset", "/m/Suite.desktop", "/d/data"}));
}

TEST_F(EarlierRecord, ARecordWithoutItsElementsGivesNothing)
{
    // One element of the path setup, uninstall, files is missing or misnamed in each text; the
    // last one has a complete file entry below the wrong root.
    const char* cases[] = {
        "<setup><application/></setup>",
        "<setup><uninstall/></setup>",
        "<other><uninstall><files><file destination=\"/x\" source=\"PROGRAM\"/></files></uninstall></other>",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(obsoleteAfterReading(text).empty());
    }
    installer::readInstalledItems(STRING((folder / "dest/none.xml").c_str()), obsolete, log);
    EXPECT_EQ(obsolete.list().size(), 0u);
    // The log is read after the loop, so this also shows that the three incomplete records left no
    // line.
    EXPECT_EQ(qor_test::readBytes(folder / "setup.log"), "") << "nothing to say about a record that is not there";
}

TEST_F(EarlierRecord, ARecordThatIsNoXmlCountsAsNoneWithALogLine)
{
    // The explicit length keeps the zero bytes and what follows them in the string. The literal is
    // split after \x7f because the E would otherwise be read as another hex digit. The last text
    // breaks off inside a file element that would have counted if it were whole.
    for (const std::string& text : {std::string("\x7f" "ELF\x02\x01\x01\0\0\0garbage", 18), std::string("plain words"),
                                    std::string("<setup><uninstall><files><file destination=\"/x\" source=\"PROGRAM\"")}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(obsoleteAfterReading(text).empty());
        // The log grows from case to case, so the last line is the one that belongs to this text.
        const std::vector<std::string> lines = logLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(": Earlier record ignored: " + (folder / "dest/setup.xml")), std::string::npos)
            << lines.back();
    }
}

TEST_F(GroupInstallation, TheRecordIsTheSetupElementWithItsFilesWrittenWhole)
{
    // The setup element sits inside a wrapper, so that a record made of the whole document would
    // be told apart from one made of the element. The escaped ampersand must survive reading and
    // writing.
    const std::string descriptionPath = put("setup/setup.xml",
                                            "<wrapper><setup><application title=\"S&amp;S\" author=\"Maker\"/>"
                                            "<source><file source=\"a\"/></source></setup></wrapper>");
    qor::xml::Parser parser(STRING(descriptionPath.c_str()));
    const std::unique_ptr<qor::xml::Document> description = parser.readFile(false);
    // InstalledItems needs the container type, while the search gives a plain element. The cast
    // gives null both for a missing element and for one of another type, and the assertion stops
    // the test for either.
    auto* setupElement = dynamic_cast<qor::xml::XmlContainer*>(description->findElement("setup", ""));
    ASSERT_NE(setupElement, nullptr);
    installer::InstalledItems items(*setupElement);
    items.addFile(STRING((folder / "dest/setup.log").c_str()), installer::fileModeNew, "PROGRAM");
    items.addDirectory(STRING((folder / "dest/sub").c_str()), "PROGRAM");
    items.addFile(STRING((folder / "menu/Suite.desktop").c_str()), nullptr, "STARTMENU");

    const std::string recordPath = put("dest/setup.xml", "the old record");
    // The second hard link keeps the old file's content reachable. Writing into the existing file
    // would change what both names show; a new file put under the name leaves the link with the
    // old text.
    ASSERT_EQ(::link(recordPath.c_str(), (folder / "old-record").c_str()), 0);
    items.write(STRING(recordPath.c_str()));
    EXPECT_EQ(qor_test::readBytes(folder / "old-record"), "the old record") << "a new file took the name";

    const std::string written = qor_test::readBytes(recordPath);
    // A search backwards from position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\"", 0), 0u) << written;
    EXPECT_EQ(written.find("wrapper"), std::string::npos) << "the setup element alone";
    qor::xml::Parser reader(STRING(recordPath.c_str()));
    const std::unique_ptr<qor::xml::Document> record = reader.readFile(false);
    EXPECT_TRUE(reader.getErrors().isEmpty()) << reader.getErrors().getText();
    const qor::xml::Element* setupRead = record->getRoot();
    ASSERT_NE(setupRead, nullptr);
    // The application and source elements are kept and uninstall is added behind them, which makes
    // three.
    ASSERT_EQ(setupRead->getNumObjects(), 3u);
    EXPECT_EQ(setupRead->getElement(0)->getAttribute("title"), "S&S");
    const qor::xml::Element* uninstall = setupRead->getElement(2);
    EXPECT_EQ(uninstall->getTag(), "uninstall") << "the last child";
    ASSERT_EQ(uninstall->getNumObjects(), 1u);
    const qor::xml::Element* files = uninstall->getElement(0);
    ASSERT_EQ(files->getNumObjects(), 3u);
    EXPECT_EQ(files->getElement(0)->getTag(), "file");
    EXPECT_EQ(files->getElement(0)->getAttribute("fileMode"), "new");
    EXPECT_EQ(files->getElement(1)->getTag(), "directory");
    EXPECT_EQ(files->getElement(1)->getAttribute("path"), STRING((folder / "dest/sub").c_str()));
    EXPECT_EQ(files->getElement(2)->getAttribute("source"), "STARTMENU");
    // The null mode passed to addFile leaves the attribute out altogether, so destination and
    // source remain.
    EXPECT_EQ(files->getElement(2)->getNumAttributes(), 2u) << "a shortcut has no file mode";
}

} // namespace
