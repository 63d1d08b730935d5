/*
 * Checks FieldSet as a list of named values that keeps creation order and finds names without
 * regard to case. setField and getOrCreateField append a field when the name is absent, while
 * getElement throws. Each test builds its own set, so no state passes between them. Sharing and
 * release of text are observed from outside, through buffer addresses and usage counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor/field_set.h"

namespace {

using qor::CI_STRING;
using qor::DynamicVar;
using qor::FieldSet;
using qor::STRING;

std::vector<std::string> names(const FieldSet& set)
{
    std::vector<std::string> result;
    for (uint32_t i = 0; i < set.size(); ++i)
        result.emplace_back(set[i].name.getText());
    return result;
}

// The count includes the string passed in, so text with a single holder gives 1.
int32_t usage(const STRING& s) { return s.getBuffer()->usage; }

TEST(FieldSet, NamesDifferingInCaseAreOneField)
{
    FieldSet set;
    set.setField("href", DynamicVar("a.html"));
    qor::Named_Field& field = set.getOrCreateField("HREF");
    EXPECT_EQ(&field, &set.elementAt(0));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(field.value.toString(), STRING("a.html"));
    // The name stays as first written; a later setField replaces the value only.
    set.setField("HRef", DynamicVar(7));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(names(set), std::vector<std::string>{"href"});
    EXPECT_EQ(set.getElement("hreF").value.getType(), DynamicVar::integerType);
}

TEST(FieldSet, CaseFoldingUsesTheLibrarysTable)
{
    // The accented pair differs by 0x20, as ASCII letters do, but 0xFF and 0x9F differ by 0x60, so
    // folding by a fixed offset would fail the second case.
    struct Case {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"\xE9t\xE9", "\xC9T\xC9", true},   // accented letters fold as well
        {"\xFF", "\x9F", true},             // y with diaeresis and its capital
        {"color", "colour", false},
        {"a", "b", false},
    };
    for (const Case& c : cases) {
        FieldSet set;
        set.getOrCreateField(c.first);
        set.getOrCreateField(c.second);
        EXPECT_EQ(set.size(), c.same ? 1u : 2u) << c.first << " / " << c.second;
    }
}

TEST(FieldSet, NewFieldSharesTheNamesText)
{
    FieldSet set;
    CI_STRING name("Content-Type");
    qor::Named_Field& field = set.getOrCreateField(name);
    // Comparing buffer addresses, not characters, tells a shared text from an equal copy.
    EXPECT_EQ(field.name.getBuffer(), name.getBuffer());
    EXPECT_EQ(field.value.getType(), DynamicVar::emptyType);
}

TEST(FieldSet, MissingNameThrows)
{
    FieldSet set;
    EXPECT_THROW(set.getElement("id"), qor::IndexError);
    set.setField("id", DynamicVar("x"));
    EXPECT_EQ(set.findElement("ID"), 0);
    EXPECT_EQ(set.findElement("class"), -1);
    EXPECT_THROW(set.getElement("class"), qor::IndexError);
    // Failed lookups must not add a field, so only "id" is counted.
    EXPECT_EQ(set.size(), 1u);
}

TEST(FieldSet, KeepsCreationOrderThroughRemovalAndGrowth)
{
    FieldSet set;
    for (const char* n : {"id", "class", "style"})
        set.setField(n, DynamicVar(STRING(n) + "-value"));
    set.removeElementAt(0);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(names(set), (std::vector<std::string>{"class", "style"}));
    EXPECT_EQ(set[0].value.toString(), STRING("class-value"));
    EXPECT_EQ(set[1].value.toString(), STRING("style-value"));

    // Past the first block the fields move; names and values go with them.
    for (int i = 0; i < 100; ++i)
        set.setField(("f" + std::to_string(i)).c_str(), DynamicVar(i));
    // Three fields less the removed one, plus f0 to f99, make 102.
    ASSERT_EQ(set.size(), 102u);
    EXPECT_EQ(set[0].value.toString(), STRING("class-value"));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(set.getElement(("F" + std::to_string(i)).c_str()).value.toString(),
                  STRING(std::to_string(i).c_str()));
}

TEST(FieldSet, TextValuesAreReleased)
{
    STRING text("shared value");
    ASSERT_EQ(usage(text), 1);
    {
        FieldSet set;
        set.setField("a", DynamicVar(text));
        set.setField("b", DynamicVar(text));
        // One holder is text itself and one is each field; the temporary DynamicVars are gone by
        // the end of their statements.
        EXPECT_EQ(usage(text), 3);
        set.removeElementAt(0);
        EXPECT_EQ(usage(text), 2);
        // Growing moves the remaining field without leaking a reference.
        for (int i = 0; i < 40; ++i)
            set.getOrCreateField(STRING(std::to_string(i).c_str()).getText());
        // The 40 new fields hold no reference to this text, so the holders are still text and
        // field "b".
        EXPECT_EQ(usage(text), 2);
    }
    EXPECT_EQ(usage(text), 1);

    {
        qor::Named_Field field;
        field.name = "n";
        field.value = text;
        EXPECT_EQ(usage(text), 2);
    }
    EXPECT_EQ(usage(text), 1);
}

TEST(FieldSet, ValueTakenFromTheSetItself)
{
    FieldSet set;
    set.setField("first", DynamicVar("original"));
    // Fills the block exactly, so the next append has to grow it while its argument still refers
    // to an element inside. Using the current size as the name makes each name new; a repeated one
    // would add nothing and the loop would not end.
    while (set.size() < set.getCapacity())
        set.getOrCreateField(STRING(std::to_string(set.size()).c_str()).getText());
    // Appending grows the block that holds the argument.
    set.setField("copy", set[0].value);
    EXPECT_EQ(set.getElement("copy").value.toString(), STRING("original"));
}

} // namespace
