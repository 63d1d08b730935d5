#pragma once
// The standard's namespace of XSLT 1.0 elements, for the schema manager and the
// processor alike: a stylesheet root is exactly in it.

namespace qor::xml {
constexpr const char* xsltNamespace = "http://www.w3.org/1999/XSL/Transform";
} // namespace qor::xml
