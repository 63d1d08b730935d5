/*
 * Checks that resolveSchemaLocation turns two namespace URIs into paths of schema files in the
 * running executable's folder, and gives an empty string for the other URIs tried.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Source/Ledra/client/schema_location.h"

namespace {

std::string besideThisProgram(const char* name)
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

TEST(ResolveSchemaLocation, TheProductsTwoNamespacesAreTheSchemasBesideTheProgram)
{
    struct Case {
        const char* uri;
        std::string path;
    };
    // The comparison is exact: a final slash, lower case or a trailing space is enough to give the
    // empty result.
    const Case cases[] = {
        {"http://www.ledra.qor/XSL/Ledra", besideThisProgram("ledra.xsd")},
        {"http://www.ledra.qor/XML/Ledra", besideThisProgram("content.xsd")},
        {"http://www.ledra.qor/XSL/Ledra/", ""},
        {"http://www.ledra.qor/xsl/ledra", ""},
        {"http://www.ledra.qor/XML/Ledra ", ""},
        {"http://www.w3.org/2001/XMLSchema", ""},
        {"http://www.w3.org/1999/XSL/Transform", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(std::string(resolveSchemaLocation(c.uri).getText()), c.path);
    }
}

} // namespace
