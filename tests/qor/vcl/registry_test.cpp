// The per-user registry in its settings file: the key's file and group, values read by
// type with a text of another type counting as missing, writes that keep the lines they
// do not change (another program's values, damaged lines), keys that are refused, and
// a write whose file cannot be put in place.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "qor/vcl/registry.h"
#include "tests/support/test_databases.h"
#include "vcl_support.h"

namespace {

using namespace qor_test;
using qor::vcl::Registry;

// The string holds single backslashes at run time: \Software\qor\Ledra. The last step gives the
// file's name, so this key leads to qor/Ledra.conf.
constexpr const char* ledraKey = "\\Software\\qor\\Ledra";

class RegistryFile : public ::testing::Test {
protected:
    // The path is built here by hand and not asked of the registry, so that a test can hold
    // fileName() against it.
    std::string settingsFile() const { return environment.config + "/qor/Ledra.conf"; }
    void writeSettings(const std::string& text) const
    {
        // The folder must exist before the file is written. create_directories does nothing when
        // it is already there, so a test may call this more than once.
        std::filesystem::create_directories(environment.config + "/qor");
        writeBytes(settingsFile(), text);
    }
    // A missing file gives "(none)" and an empty one gives "", so a test can tell that nothing was
    // made.
    std::string settings() const { return contentOf(settingsFile()).value_or("(none)"); }

    // GoogleTest constructs the fixture anew for each test, and this member with it.
    AliasEnvironment environment;
};

TEST_F(RegistryFile, TheProgramsKeyIsItsSettingsFileInTheConfigurationFolder)
{
    Registry registry;
    EXPECT_FALSE(registry.openKey(ledraKey, false)) << "no file, no key";
    ASSERT_TRUE(registry.openKey(ledraKey, true));
    EXPECT_EQ(std::string(registry.fileName().getText()), settingsFile());
    // Opening with true allows a key that has no file yet, but writes nothing itself.
    EXPECT_EQ(settings(), "(none)") << "made at the first write";
    registry.writeInteger("lastTaskID", 12);
    registry.writeBool("CheckBoxIncludeExtensions", true);
    EXPECT_EQ(settings(), "lastTaskID=12\nCheckBoxIncludeExtensions=true\n");
    registry.writeInteger("lastTaskID", -7);
    registry.writeBool("CheckBoxIncludeExtensions", false);
    // A second write of a name replaces its line where it stands, so the order of the first writes
    // remains and no line is doubled.
    EXPECT_EQ(settings(), "lastTaskID=-7\nCheckBoxIncludeExtensions=false\n");

    // A second object has seen none of the writes, so what it returns must come from the file.
    Registry reader;
    ASSERT_TRUE(reader.openKey(ledraKey, false));
    EXPECT_EQ(reader.readInteger("lastTaskID"), -7);
    EXPECT_EQ(reader.readBool("CheckBoxIncludeExtensions"), false);
    EXPECT_TRUE(reader.valueExists("lastTaskID"));
    EXPECT_FALSE(reader.valueExists("bgLastCheck"));
    EXPECT_EQ(reader.readInteger("bgLastCheck"), std::nullopt);
    EXPECT_EQ(reader.readInteger("lastTaskid"), std::nullopt) << "names compare exactly";
    reader.closeKey();
    EXPECT_EQ(reader.readInteger("lastTaskID"), std::nullopt) << "no key open";
    // A read without a key has an answer, no value, but a write would be lost without notice, so
    // it throws.
    EXPECT_THROW(reader.writeInteger("lastTaskID", 1), std::logic_error);
}

TEST_F(RegistryFile, ATextThatIsNotOfTheTypeCountsAsMissing)
{
    // Each line is a different near miss or limit: d exceeds 2147483647, g has a space before its
    // digit, and i is the smallest 32-bit integer, which must still read.
    writeSettings("a=abc\nb=12x\nc=\nd=99999999999\ne=yes\nf=1\ng= 5\nh=true\ni=-2147483648\n");
    Registry registry;
    ASSERT_TRUE(registry.openKey(ledraKey, false));
    // The smallest integer is spelled -2147483647 - 1 because 2147483648 alone does not fit a
    // 32-bit int. Row f shows that 1 is an integer and not also a true.
    const struct {
        const char* name;
        std::optional<int32_t> integer;
        std::optional<bool> boolean;
    } cases[] = {
        {"a", std::nullopt, std::nullopt},
        {"b", std::nullopt, std::nullopt},
        {"c", std::nullopt, std::nullopt},
        {"d", std::nullopt, std::nullopt}, // beyond the range
        {"e", std::nullopt, std::nullopt},
        {"f", 1, std::nullopt},
        {"g", std::nullopt, std::nullopt},
        {"h", std::nullopt, true},
        {"i", -2147483647 - 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is found whatever its text, so an empty result below comes from the text and
        // not from a missing line.
        EXPECT_TRUE(registry.valueExists(c.name));
        EXPECT_EQ(registry.readInteger(c.name), c.integer);
        EXPECT_EQ(registry.readBool(c.name), c.boolean);
    }
}

TEST_F(RegistryFile, AWriteKeepsEveryOtherLineAndReadsTheFileAnew)
{
    // Two lines end in \r\n and the others in \n, and the group below holds a value with the same
    // name as the one written next.
    writeSettings("# kept\r\nbgLastCheck=5\r\ngarbage without equals\n[Servers\\main]\nlastTaskID=99\n");
    Registry registry;
    ASSERT_TRUE(registry.openKey(ledraKey, false));
    EXPECT_EQ(registry.readInteger("lastTaskID"), std::nullopt) << "a value of the key below is not the key's";
    // The new line has to go in front of the group header. At the end of the file it would belong
    // to Servers\main.
    registry.writeInteger("lastTaskID", 3);
    // Another program writes meanwhile: its value stays.
    writeSettings(settings() + "port=8080\n");
    // The same open object writes again. Had it kept the text of its first write, port=8080 would
    // vanish here.
    registry.writeBool("CheckBoxIncludeExtensions", true);
    // The carriage returns are gone, since the whole file is written with \n. The line port=8080
    // was added after the header and so stays within that group.
    EXPECT_EQ(settings(), "# kept\nbgLastCheck=5\ngarbage without equals\nlastTaskID=3\nCheckBoxIncludeExtensions=true\n"
                          "[Servers\\main]\nlastTaskID=99\nport=8080\n");

    Registry below;
    ASSERT_TRUE(below.openKey("\\Software\\qor\\Ledra\\Servers\\main", false));
    EXPECT_EQ(below.readInteger("lastTaskID"), 99);
    EXPECT_FALSE(below.openKey("\\Software\\qor\\Ledra\\Servers\\other", false));
    // The object moves to another key without closeKey in between.
    ASSERT_TRUE(below.openKey("\\Software\\qor\\Ledra\\Servers\\other", true));
    below.writeInteger("port", 1);
    EXPECT_EQ(below.readInteger("port"), 1);
    EXPECT_EQ(registry.readInteger("lastTaskID"), 3);
    // The group exists in the file since the write of port, so opening it no longer needs true.
    EXPECT_TRUE(below.openKey("\\Software\\qor\\Ledra\\Servers\\other", false));
}

TEST_F(RegistryFile, KeysOutsideTheProgramsFileAndBadNamesAreRefused)
{
    Registry registry;
    // In order: empty, no leading backslash, no step for the program, another first step, a step
    // of two dots, a slash within a step, an empty step, and brackets like those of a group
    // header.
    for (const char* key : {"", "Software\\qor\\Ledra", "\\Software\\qor", "\\Hardware\\qor\\Ledra",
                            "\\Software\\..\\Ledra", "\\Software\\qor\\a/b", "\\Software\\qor\\\\Ledra",
                            "\\Software\\qor\\Ledra\\[x]"}) {
        SCOPED_TRACE(key);
        // With true, a missing file is no reason to refuse, so the refusal must come from the
        // key's form.
        EXPECT_FALSE(registry.openKey(key, true));
        EXPECT_TRUE(registry.fileName().isEmpty());
    }
    ASSERT_TRUE(registry.openKey(ledraKey, true));
    // Each name would spoil the line format: a=b would give a=b=1, a line break would split the
    // line, and [a] looks like a group header.
    for (const char* name : {"", "a=b", "a\nb", "[a]"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(registry.writeInteger(name, 1), std::logic_error);
    }
    EXPECT_EQ(settings(), "(none)");
}

TEST_F(RegistryFile, AFileThatCannotBeWrittenFailsNamingItAndStaysAsItWas)
{
    writeSettings("lastTaskID=4\n");
    Registry registry;
    ASSERT_TRUE(registry.openKey(ledraKey, false));
    // A folder under the new file's name keeps the safe save from making it.
    std::filesystem::create_directories(settingsFile() + ".new/x");
    // rfind with position 0 can match only at the very start, so this compares the error's type
    // and leaves the rest of the text open.
    EXPECT_EQ(outcome([&] { registry.writeInteger("lastTaskID", 5); }).rfind("OpenWriteError: ", 0), 0u);
    EXPECT_EQ(settings(), "lastTaskID=4\n");
    // The failed value does not linger in the object either: it still reads 4.
    EXPECT_EQ(registry.readInteger("lastTaskID"), 4);
}

} // namespace

namespace {

TEST_F(RegistryFile, StringsAndBinaryDataAreKeptApartAndReadBackAsWritten)
{
    Registry registry;
    ASSERT_TRUE(registry.openKey(ledraKey, true));
    // The length is given because the first byte is zero, where a plain C string would end.
    const std::string bytes("\x00\x01\xff=\n\"", 6);
    registry.writeString("nameUserName", "anna \"a\\b\"\r\nx");
    registry.writeBinary("namePassword", bytes);
    registry.writeBinary("empty", "");
    // Quotes, backslashes and line breaks are escaped and bytes become lower-case hex digits, so
    // each value stays on one line. The six bytes give 0001ff3d0a22, and no bytes give a bare hex:
    // prefix.
    EXPECT_EQ(settings(), "nameUserName=\"anna \\\"a\\\\b\\\"\\r\\nx\"\nnamePassword=hex:0001ff3d0a22\nempty=hex:\n");

    Registry reader;
    ASSERT_TRUE(reader.openKey(ledraKey, false));
    EXPECT_EQ(std::string(reader.readString("nameUserName").value_or("(none)").getText()), "anna \"a\\b\"\r\nx");
    EXPECT_EQ(reader.readBinary("namePassword"), bytes);
    // Empty data is a value of length zero, which differs from a missing one.
    EXPECT_EQ(reader.readBinary("empty"), std::string());
    EXPECT_EQ(reader.readBinary("nameUserName"), std::nullopt) << "a string is no binary value";
    EXPECT_FALSE(reader.readString("namePassword")) << "binary data is no string";
}

TEST_F(RegistryFile, AStringOrBinaryTextThatDoesNotReadCountsAsMissing)
{
    // The faults in order: no quotes, no closing quote, a bare quote inside, an unknown escape, an
    // odd count of digits, letters that are no digits, upper case, a number. Only i is well
    // formed, as an empty string.
    writeSettings("a=anna\nb=\"open\nc=\"a\"b\"\nd=\"bad \\x\"\ne=hex:0\nf=hex:zz\ng=hex:0A\nh=12\ni=\"\"\n");
    Registry registry;
    ASSERT_TRUE(registry.openKey(ledraKey, false));
    const struct {
        const char* name;
        // Null means that the read must give nothing, while "" means an empty string was read.
        const char* string;
        const char* binary;
    } cases[] = {
        {"a", nullptr, nullptr}, {"b", nullptr, nullptr}, {"c", nullptr, nullptr},
        {"d", nullptr, nullptr}, {"e", nullptr, nullptr}, {"f", nullptr, nullptr},
        {"g", nullptr, nullptr}, // upper-case digits are not written, so not read
        {"h", nullptr, nullptr}, {"i", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<qor::STRING> string = registry.readString(c.name);
        // Both sides become optional strings, which keeps null apart from empty and never builds a
        // string from a null pointer.
        EXPECT_EQ(string ? std::optional<std::string>(string->getText()) : std::nullopt,
                  c.string ? std::optional<std::string>(c.string) : std::nullopt);
        EXPECT_EQ(registry.readBinary(c.name).has_value(), c.binary != nullptr);
    }
}

} // namespace

namespace {

// The machine scope: every key a group of qor/machine.conf, the leading backslash
// optional, the user's program files untouched.
TEST_F(RegistryFile, MachineKeysAreGroupsOfOneFile)
{
    const std::string machineFile = environment.config + "/qor/machine.conf";
    Registry machine(qor::vcl::RegistryScope::machine);
    EXPECT_FALSE(machine.openKey("SOFTWARE\\Maker\\Suite", false)) << "no file, no key";
    ASSERT_TRUE(machine.openKey("SOFTWARE\\Maker\\Suite", true));
    EXPECT_EQ(std::string(machine.fileName().getText()), machineFile);
    machine.writeString("path", "/h/.local/opt/Maker/Suite");
    // The leading backslash is dropped from the group's header, so both spellings reach one group.
    ASSERT_TRUE(machine.openKey("\\SOFTWARE\\Maker\\Other", true));
    machine.writeInteger("UseCount", 2);
    EXPECT_EQ(contentOf(machineFile).value_or("(none)"),
              "[SOFTWARE\\Maker\\Suite]\npath=\"/h/.local/opt/Maker/Suite\"\n[SOFTWARE\\Maker\\Other]\nUseCount=2\n");

    Registry reader(qor::vcl::RegistryScope::machine);
    ASSERT_TRUE(reader.openKey("\\SOFTWARE\\Maker\\Suite", false));
    EXPECT_EQ(reader.readString("path"), qor::STRING("/h/.local/opt/Maker/Suite"));
    EXPECT_FALSE(reader.valueExists("UseCount")) << "another key's value";
    EXPECT_FALSE(reader.openKey("SOFTWARE\\Maker\\Missing", false));
    EXPECT_FALSE(reader.openKey("SOFTWARE\\..\\Suite", true)) << "a step that is no name";
    // Nothing in this test may create the user's file, not even the refused open with true.
    EXPECT_FALSE(onDisk(settingsFile())) << "the user's files are not the machine's";

    Registry user;
    EXPECT_FALSE(user.openKey("SOFTWARE\\Maker\\Suite", true)) << "the user scope keeps its own keys";
}

// Deleting a machine key takes its group and the keys below it, and nothing else.
TEST_F(RegistryFile, ADeletedMachineKeyTakesItsGroupAndTheKeysBelowIt)
{
    const std::string machineFile = environment.config + "/qor/machine.conf";
    Registry machine(qor::vcl::RegistryScope::machine);
    // EngineTwo begins with the same letters as Engine but is no key below it. A comparison
    // without the separating backslash would delete it too.
    for (const char* key : {"SOFTWARE\\Maker\\Suite", "SOFTWARE\\Maker\\Engine", "SOFTWARE\\Maker\\Engine\\Drivers",
                            "SOFTWARE\\Maker\\EngineTwo"}) {
        ASSERT_TRUE(machine.openKey(key, true));
        // The write is what puts the group into the file, as opening alone leaves no trace there.
        machine.writeInteger("UseCount", 1);
    }
    ASSERT_TRUE(machine.openKey("SOFTWARE\\Maker\\Engine", false));
    // The key to delete is the open one, and the object has no key afterwards, so a second call
    // throws.
    machine.deleteKey();
    EXPECT_TRUE(machine.fileName().isEmpty()) << "closed";
    EXPECT_EQ(contentOf(machineFile).value_or("(none)"),
              "[SOFTWARE\\Maker\\Suite]\nUseCount=1\n[SOFTWARE\\Maker\\EngineTwo]\nUseCount=1\n");
    EXPECT_FALSE(machine.openKey("SOFTWARE\\Maker\\Engine", false));
    EXPECT_THROW(machine.deleteKey(), std::logic_error) << "no key open";
}

} // namespace
