#pragma once
// The values of XML Schema's built-in simple types as the validator checks them: the
// white space each type makes of a value before it is looked at, and whether a value
// is one of the type's. Only the types a document's attributes commonly use are
// checked; any other type takes every value.

#include <string>
#include <string_view>

namespace qor::xml {

// What a type does with white space: string keeps it, normalizedString makes each tab
// and line break a blank, every other built-in also drops leading and trailing blanks
// and joins runs of them.
enum class WhiteSpace { preserve, replace, collapse };
WhiteSpace whiteSpaceOf(std::string_view builtIn);
std::string normalizeWhiteSpace(std::string_view value, WhiteSpace mode);

// Whether the local name is one of XML Schema's built-in types.
bool isBuiltInType(std::string_view builtIn);
// Whether the value (white space already normalized for the type) is one of the
// built-in type's; true for the types that are not checked.
bool isBuiltInValue(std::string_view builtIn, std::string_view value);

// The built-ins whose values compare as numbers (minInclusive, maxInclusive).
bool isNumericType(std::string_view builtIn);

} // namespace qor::xml
