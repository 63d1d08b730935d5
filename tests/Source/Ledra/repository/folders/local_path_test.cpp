// Paths built from item names on a base directory: the steps joined, "." and ".."
// taken lexically, every result that would leave the base (or be the base itself)
// refused, the trailing '/' following the last name, and names of other character
// sets joined as the file layer reads them.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "Source/Ledra/repository/folders/local_path.h"
#include "tests/qor/support.h"

namespace {

using qor::STRING;
using qor_test::bytes;

struct JoinCase {
    const char* base;
    std::initializer_list<const char*> names;
    const char* expected; // "" for refused
};

const JoinCase joinCases[] = {
    {"/work/", {"a"}, "/work/a"},
    {"/work", {"a"}, "/work/a"},
    {"/work/", {"a/"}, "/work/a/"},
    {"/work/", {"a/", "b"}, "/work/a/b"},
    {"/work/", {"a", "b/"}, "/work/a/b/"},
    {"/work/", {"a/b/c"}, "/work/a/b/c"},
    {"/", {"etc"}, "/etc"},
    {"work/", {"a"}, "work/a"},
    // Steps that go nowhere, and ".." inside the base.
    {"/work/", {"./a"}, "/work/a"},
    {"/work/", {"a//b"}, "/work/a/b"},
    {"/work/", {"/a"}, "/work/a"},
    {"/work/", {"a/../b"}, "/work/b"},
    {"/work/", {"a", "../b"}, "/work/b"},
    {"/work/", {"a/b/../../c/"}, "/work/c/"},
    {"/work/", {"a/./"}, "/work/a/"},
    // Leaving the base, or naming the base itself.
    {"/work/", {".."}, ""},
    {"/work/", {"../work/a"}, ""},
    {"/work/", {"x/../../y"}, ""},
    {"/work/", {"a", "../.."}, ""},
    {"/work/", {"a/../.."}, ""},
    {"/work/", {"."}, ""},
    {"/work/", {""}, ""},
    {"/work/", {"a/.."}, ""},
    {"/work/", {}, ""},
    {"/", {".."}, ""},
    // No base: nothing to stay below.
    {"", {"a"}, ""},
    {"", {"/a"}, ""},
};

TEST(JoinBelow, JoinsTheStepsAndRefusesWhatLeavesTheBase)
{
    for (const JoinCase& c : joinCases) {
        std::string shown = std::string("\"") + c.base + "\" +";
        for (const char* name : c.names)
            shown += std::string(" \"") + name + "\"";
        SCOPED_TRACE(shown);
        switch (c.names.size()) {
        case 0:
            EXPECT_EQ(bytes(joinBelow(c.base, {})), c.expected);
            break;
        case 1:
            EXPECT_EQ(bytes(joinBelow(c.base, {c.names.begin()[0]})), c.expected);
            break;
        case 2:
            EXPECT_EQ(bytes(joinBelow(c.base, {c.names.begin()[0], c.names.begin()[1]})), c.expected);
            break;
        default:
            FAIL() << "a case of more names than the table runs";
        }
    }
}

TEST(JoinBelow, ANameOfAnotherCharacterSetIsJoinedAsItsText)
{
    // "é" of a Windows-1252 name below a UTF-8 base, and a UTF-8 name below a
    // Windows-1252 base: the result is UTF-8 with every character kept.
    const STRING utf8Base = qor_test::tagged("/w\xC3\xA9/", STRING::utf8CharSet);
    const STRING ansiName = qor_test::tagged("caf\xE9/x", STRING::ansiCharSet);
    const STRING joined = joinBelow(utf8Base, {ansiName});
    EXPECT_EQ(bytes(joined.convertCharSet(STRING::utf8CharSet)), "/w\xC3\xA9/caf\xC3\xA9/x");

    const STRING ansiBase = qor_test::tagged("/w\xE9/", STRING::ansiCharSet);
    const STRING utf8Name = qor_test::tagged("caf\xC3\xA9", STRING::utf8CharSet);
    EXPECT_EQ(bytes(joinBelow(ansiBase, {utf8Name}).convertCharSet(STRING::utf8CharSet)), "/w\xC3\xA9/caf\xC3\xA9");
}

} // namespace
