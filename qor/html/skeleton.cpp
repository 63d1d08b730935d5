// The HTML element's title and the finding or making of its HEAD and BODY.

#include "qor/html/skeleton.h"

namespace qor::html {

namespace {

// The first child of the class, else a new one appended. The HTML element's list takes
// HEAD and BODY, so the child is always appended.
template <class Part>
Part* firstOrNew(HTML& html)
{
    const uint32_t count = html.getNumObjects();
    for (uint32_t i = 0; i < count; ++i)
        if (auto* part = dynamic_cast<Part*>(html.getElement(i)))
            return part;
    auto* part = new Part();
    html.addObject(part, false);
    return part;
}

} // namespace

HTML::HTML(const char* title)
{
    if (title && *title)
        getHead()->addObject(new TITLE(title), false);
}

HEAD* HTML::getHead() { return firstOrNew<HEAD>(*this); }

BODY* HTML::getBody() { return firstOrNew<BODY>(*this); }

} // namespace qor::html
