// The programs of the icons: the target's group names the base folder, the last icon
// marked main (or dbUpd) counts, and an icon without title or target is passed over.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "Source/Installer/icon_programs.h"
#include "qor/xml/parser.h"
#include "tests/Source/Installer/installer_support.h"

namespace {

using installer_test::InstallerHome;
using qor::STRING;

using IconPrograms = InstallerHome;

// The text is read through a string stream, so a case needs no file on disk. Elements are looked
// up in the returned document as plain pointers, so the caller keeps the document as long as it
// uses them.
std::unique_ptr<qor::xml::Document> parsed(const char* text)
{
    std::istringstream input(text);
    qor::xml::Parser parser(input, STRING("icons.xml"));
    return parser.readFile(false);
}

// Folds the outcomes into one string, so that a table row needs a single expected value: "no icon"
// when the text holds none, "passed over" when iconTarget returns false, else the path and the
// folder.
std::string program(const char* iconXml, const installer::GroupMap& groups, const installer::AppInfo& app)
{
    const std::unique_ptr<qor::xml::Document> document = parsed(iconXml);
    const qor::xml::Element* icon = document->findElement(STRING("icon"), STRING());
    if (!icon)
        return "no icon";
    STRING path;
    STRING folder;
    // Both base folders are given without a slash at the end, while the expected folders end in
    // one: iconTarget adds it.
    if (!installer::iconTarget(*icon, app, groups, {STRING("/inst"), STRING("/engine")}, path, folder))
        return "passed over";
    return std::string(path.getText()) + " in " + folder.getText();
}

TEST_F(IconPrograms, TheTargetsGroupNamesTheBaseFolder)
{
    installer::AppInfo app{STRING("Suite"), STRING("Maker"), STRING("1.0")};
    installer::GroupMap groups;
    groups.getOrCreateElement(STRING("PLUGINS")).value.destination = STRING("$VstPlugins64Bit");
    groups.getOrCreateElement(STRING("ODD")).value.destination = STRING("C:\\Tools");
    // $VstPlugins64Bit resolves below HOME, so the two expected paths of that row are built from
    // the fixture's folder at run time.
    const std::string home = folder.root;
    // PROGRAM and BDE take the two folders handed in, PLUGINS takes its group's destination. ODD
    // has a destination that is no path variable and UNKNOWN has no group, so both get an empty
    // base: "/t in /". A target without a separator falls under the installation folder.
    struct Case {
        const char* icon;
        std::string result;
    } cases[] = {
        {"<icon title=\"S\" target=\"PROGRAM\\bin\\Suite\"/>", "/inst/bin/Suite in /inst/"},
        {"<icon title=\"S\" target=\"PROGRAM/bin/Suite\"/>", "/inst/bin/Suite in /inst/"},
        {"<icon title=\"S\" target=\"BDE/x\"/>", "/engine/x in /engine/"},
        {"<icon title=\"S\" target=\"PLUGINS\\p.so\"/>",
         home + "/.vst3/Maker/Suite/p.so in " + home + "/.vst3/Maker/Suite/"},
        {"<icon title=\"S\" target=\"ODD/t\"/>", "/t in /"},
        {"<icon title=\"S\" target=\"UNKNOWN/t\"/>", "/t in /"},
        {"<icon title=\"S\" target=\"Suite\"/>", "/inst/Suite in /inst/"},
        {"<icon title=\"\" target=\"PROGRAM/bin/Suite\"/>", "passed over"},
        {"<icon title=\"S\"/>", "passed over"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(program(c.icon, groups, app), c.result) << c.icon;
}

TEST_F(IconPrograms, TheLastMarkedIconCounts)
{
    // B replaces A as the main program, and its "TRUE" shows that case does not matter. C is
    // marked for both but has no title, and the "1" of E is no mark, so B and D remain.
    const std::unique_ptr<qor::xml::Document> document = parsed(
        "<icons>"
        "<icon title=\"A\" target=\"PROGRAM/a\" main=\"Yes\"/>"
        "<icon title=\"B\" target=\"PROGRAM/b\" main=\"TRUE\" dbUpd=\"no\"/>"
        "<icon title=\"\" target=\"PROGRAM/c\" main=\"yes\" dbUpd=\"yes\"/>"
        "<icon title=\"D\" target=\"BDE/d\" dbUpd=\"true\"/>"
        "<icon title=\"E\" target=\"PROGRAM/e\" main=\"1\"/>"
               "</icons>");
    const qor::xml::Element* icons = document->findElement(STRING("icons"), STRING());
    ASSERT_NE(icons, nullptr);
    // Here the engine folder already ends in a slash, and the result is still "/engine/d" with a
    // single one.
    const installer::IconPrograms found = installer::findIconPrograms(
        *icons, installer::AppInfo{}, installer::GroupMap{}, {STRING("/inst"), STRING("/engine/")});
    EXPECT_EQ(std::string(found.mainProgram.getText()), "/inst/b");
    EXPECT_EQ(std::string(found.mainFolder.getText()), "/inst/");
    EXPECT_EQ(std::string(found.upgradeProgram.getText()), "/engine/d");
    EXPECT_EQ(std::string(found.upgradeFolder.getText()), "/engine/");

    // The icon element stands in for the list; it has no icons below it, so both programs stay
    // empty.
    const installer::IconPrograms none = installer::findIconPrograms(
        *document->findElement(STRING("icon"), STRING()), installer::AppInfo{}, installer::GroupMap{}, {});
    EXPECT_TRUE(none.mainProgram.isEmpty());
    EXPECT_TRUE(none.upgradeProgram.isEmpty());
}

} // namespace
