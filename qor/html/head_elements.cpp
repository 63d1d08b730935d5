// The attributes that a new LINK and a new SCRIPT carry.

#include "qor/html/head_elements.h"

namespace qor::html {

EXTERNAL_CSS::EXTERNAL_CSS(const char* href)
{
    setStringAttribute("href", href ? href : "");
    setStringAttribute("rel", "stylesheet");
    setStringAttribute("type", "text/css");
}

JAVA_SCRIPT::JAVA_SCRIPT(const char* src)
{
    setStringAttribute("language", "javascript");
    if (src && *src)
        setStringAttribute("SRC", src);
}

} // namespace qor::html
