// The installation description: each fault ends with the text of its box before
// anything is installed, what a description may look like and still be read, and the
// groups with their files.

#include <gtest/gtest.h>

#include <string>

#include "Source/Installer/setup_description.h"
#include "installer_support.h"

namespace {

using namespace installer_test;
using installer::readSetupDescription;
using qor::STRING;

// Writes small setup.xml texts below the temporary home, reads each with readSetupDescription, and
// checks either the error it ends with or the description it returns. Fault tests go through write
// and outcomeOf, which reduce a run to one comparable string; the others call the reader directly
// and look into the result. Listed source files have to exist on disk before reading, so the tests
// that expect success put them there first.
class SetupDescriptionFile : public InstallerHome {
protected:
    std::string write(const std::string& text) const { return put("setup/setup.xml", text); }
    // Gives "ok" when reading succeeds, otherwise the exception's type and message, as in
    // "BadNumericFormatError: Bad Numeric Format: 3a".
    std::string outcomeOf(const std::string& path) const
    {
        return qor_test::outcome([&] { readSetupDescription(STRING(path.c_str())); });
    }
};

// Complete in itself, so a case that leaves it out fails for that reason alone.
constexpr const char* application = "<application title=\"Suite\" author=\"Maker\" version=\"2.1\"/>";

struct FaultCase {
    const char* name;
    std::string text;
    std::string expected; // "<file>" stands for setup.xml's path
};

TEST_F(SetupDescriptionFile, EachFaultEndsWithTheTextOfItsBox)
{
    const std::string source = "<source/>";
    // Left without its closing tag on purpose: a case appends its own bde element and then
    // "</setup>".
    const std::string good = std::string("<setup>") + application + source;
    // Each faulty text lacks or spoils one thing, so the message can be tied to it. "<Setup>"
    // counts as no setup element, while the last case shows that attribute names are accepted in
    // lower case. The missing source file needs a filled source element, so that case cuts the 9
    // characters of "<source/>" off the end of good and appends its own.
    const FaultCase cases[] = {
        {"no element at all", "just some words", "InstallerError: Failed to read setup.xml"},
        {"an empty file", "", "InstallerError: Failed to read setup.xml"},
        {"no setup element", std::string("<Setup>") + application + source + "</Setup>",
         "InstallerError: Wrong format (missing setup) of setup.xml"},
        {"no application", "<setup><source/></setup>", "InstallerError: Wrong format (missing application) of setup.xml"},
        {"no source", std::string("<setup>") + application + "</setup>",
         "InstallerError: Wrong format (missing source) of setup.xml"},
        {"no alias", good + "<bde dbVersion=\"3\" RESOURCE=\"0009\"/></setup>",
         "InstallerError: Wrong format (missing alias) of setup.xml"},
        {"an empty alias", good + "<bde AliasName=\"\" dbVersion=\"3\" RESOURCE=\"0009\"/></setup>",
         "InstallerError: Wrong format (missing alias) of setup.xml"},
        {"no dbVersion", good + "<bde AliasName=\"ledra\" RESOURCE=\"0009\"/></setup>",
         "InstallerError: Wrong format (missing dbVersion) of setup.xml"},
        {"no resource", good + "<bde AliasName=\"ledra\" dbVersion=\"3\"/></setup>",
         "InstallerError: Wrong format (missing resource) of setup.xml"},
        {"a dbVersion that is not decimal", good + "<bde AliasName=\"ledra\" dbVersion=\"3a\" RESOURCE=\"0009\"/></setup>",
         "BadNumericFormatError: Bad Numeric Format: 3a"},
        {"a source file that is missing", good.substr(0, good.size() - source.size()) +
                                              "<source><file source=\"PROGRAM/gone.exe\"/></source></setup>",
         "InstallerError: Error creating " + (folder / "setup/PROGRAM/gone.exe")},
        {"the alias in lower case", good + "<bde aliasname=\"ledra\" dbversion=\"3\" resource=\"0009\"/></setup>", "ok"},
    };
    for (const FaultCase& each : cases) {
        // All cases fail at the same statement below, so the trace is what tells them apart.
        SCOPED_TRACE(each.name);
        EXPECT_EQ(outcomeOf(write(each.text)), each.expected);
    }
}

TEST_F(SetupDescriptionFile, ABrokenFileEndsWithTheParsersFirstProblem)
{
    // Well formed and on a single line; both broken variants below are made from it.
    const std::string whole = std::string("<setup>") + application + "<source><file source=\"a\"/></source></setup>";
    // The first problem alone, with the file's name and the place.
    const std::string problem = "InstallerError: " + (folder / "setup/setup.xml") + "1.";
    // Half of the 107 characters is 53, which ends inside the application tag, after " vers" of
    // its version attribute.
    const std::string cut = outcomeOf(write(whole.substr(0, whole.size() / 2)));
    // A search anchored at position 0 is a prefix test: the rest of the place and the parser's
    // wording stay open.
    EXPECT_EQ(cut.rfind(problem, 0), 0u) << cut;
    EXPECT_EQ(cut.find('\n'), std::string::npos) << cut;

    // The byte order mark of little-endian UTF-16. The loop then follows each character with a
    // zero byte, so 's' becomes 73 00. The text itself is whole here, so only its encoding can
    // cause the problem.
    std::string utf16 = "\xFF\xFE";
    for (const char c : whole)
        utf16 += {c, '\0'};
    const std::string wide = outcomeOf(write(utf16));
    EXPECT_EQ(wide.rfind(problem, 0), 0u) << wide;
    EXPECT_EQ(wide.find('\n'), std::string::npos) << wide;

    // A file that can't be opened ends with the stream's own error type, not with an
    // InstallerError.
    EXPECT_EQ(outcomeOf(folder / "setup/none.xml"),
              "OpenReadError: File Open For Read Failed: " + (folder / "setup/none.xml") +
                  ": Caused by: No such file or directory");
}

TEST_F(SetupDescriptionFile, ADescriptionInsideAWrapperIsRead)
{
    // Without this file the reading would end with "Error creating", as in the fault cases.
    put("setup/PROGRAM/App", "app");
    const installer::SetupDescription description = readSetupDescription(STRING(
        write(std::string("<?xml version=\"1.0\"?><!-- made by hand --><wrapper><other/><setup>") + application +
              "<source><file source=\"PROGRAM/App\"/></source>"
              "<bde AliasName=\"ledra\" dbVersion=\"12\" RESOURCE=\"0009\"/><icons Group=\"Suite\"/></setup></wrapper>")
            .c_str()));
    // The element kept is the nested setup, not the document's root.
    EXPECT_EQ(STRING(description.setup->getTag()), "setup");
    EXPECT_EQ(description.app.displayName(), "Suite 2.1");
    // The key is built from author and title without the version, so 2.1 doesn't appear in it.
    EXPECT_EQ(installer::appRegistryKey(description.app), "SOFTWARE\\Maker\\Suite");
    EXPECT_TRUE(description.hasBde);
    EXPECT_EQ(description.aliasName, "ledra");
    EXPECT_EQ(description.dbVersion, 12);
    EXPECT_EQ(description.bdeResource, "0009");
    EXPECT_TRUE(description.hasIcons);
    EXPECT_EQ(description.iconsGroup, "Suite");
}

TEST_F(SetupDescriptionFile, GroupsCollectTheirFilesInDocumentOrder)
{
    // One file lies outside the setup folder, to be listed by its absolute path.
    for (const char* name : {"setup/PROGRAM/App", "setup/PROGRAM/lib/a.so", "setup/Presets/one", "setup/Presets/two",
                             "setup/Presets/three", "elsewhere/x"})
        put(name, name);
    // Mixes files outside a group with group elements, an empty source, backslashes and slashes, a
    // repeated group, and a name differing only in case.
    const installer::SetupDescription description = readSetupDescription(STRING(
        write(std::string("<setup>") + application +
              "<source><file source=\"PROGRAM/App\"/><file source=\"\"/>"
              "<group name=\"Presets\" destination=\"$VstPresets\"><file source=\"Presets\\one\"/></group>"
              "<file source=\"PROGRAM\\lib\\a.so\"/>"
              "<group name=\"PROGRAM\" destination=\"$ProgramFiles64\"><file source=\"" +
              (folder / "elsewhere/x") +
              "\"/></group>"
              "<group name=\"Presets\" destination=\"$VstPlugins64Bit\"><file source=\"Presets/two\"/>"
              "<file source=\"Presets/three\"/></group>"
              "<group name=\"presets\" destination=\"$VstPresets\"/></source></setup>")
            .c_str()));
    const installer::GroupMap& groups = description.groups;
    // Stops the test on a mismatch, because the checks below index up to 2.
    ASSERT_EQ(groups.size(), 3u) << "names compare with case";
    // The name has to be in the map, since the position found is used as an index without a check.
    const auto filesOf = [&](const char* group) {
        std::vector<std::string> files;
        const installer::GroupInfo& info = groups[static_cast<uint32_t>(groups.findElement(group))].value;
        for (uint32_t i = 0; i < info.files.size(); ++i)
            files.push_back(info.files[i].getText());
        return files;
    };
    // This order fits both first appearance and byte order ('R' before 'r', capitals before small
    // letters), so it doesn't show which of the two the map follows.
    EXPECT_EQ(groups[0].key, "PROGRAM");
    EXPECT_EQ(groups[1].key, "Presets");
    EXPECT_EQ(groups[2].key, "presets");
    EXPECT_EQ(groups[0].value.destination, "$ProgramFiles64");
    // Files outside a group join PROGRAM, together with those of the element of that name, even
    // though a Presets group stands between them. Relative sources are joined to the setup folder
    // with backslashes turned into slashes, the absolute one stays as it is, and the empty one
    // adds nothing.
    EXPECT_EQ(filesOf("PROGRAM"), (std::vector<std::string>{folder / "setup/PROGRAM/App", folder / "setup/PROGRAM/lib/a.so",
                                                            folder / "elsewhere/x"}));
    EXPECT_EQ(groups[1].value.destination, "$VstPlugins64Bit") << "the later group's";
    // The second Presets element replaces the destination but appends its files to those of the
    // first.
    EXPECT_EQ(filesOf("Presets"), (std::vector<std::string>{folder / "setup/Presets/one", folder / "setup/Presets/two",
                                                            folder / "setup/Presets/three"}));
    EXPECT_EQ(groups[2].value.files.size(), 0u) << "a group element alone makes the group";
}

} // namespace
