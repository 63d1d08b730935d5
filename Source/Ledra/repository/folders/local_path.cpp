#include "Source/Ledra/repository/folders/local_path.h"

#include <string_view>
#include <vector>

using qor::STRING;

namespace {

std::string_view bytesOf(const STRING& text)
{
    return {text.getText(), static_cast<std::size_t>(text.getLength())};
}

// Takes the steps of one name onto the stack; false when a ".." would leave the base.
bool takeSteps(const STRING& name, std::vector<STRING>& steps)
{
    const std::string_view bytes = bytesOf(name);
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('/', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view step = bytes.substr(start, end - start);
        if (step == "..") {
            if (steps.empty())
                return false;
            steps.pop_back();
        } else if (!step.empty() && step != ".") {
            STRING piece = name.subString(static_cast<int>(start), static_cast<int>(step.size()));
            // A piece cut at '/' is as valid in the name's character set as the name.
            piece.setCharSet(name.getCharSet());
            steps.push_back(piece);
        }
        start = end + 1;
    }
    return true;
}

} // namespace

STRING joinBelow(const STRING& base, std::initializer_list<STRING> names)
{
    if (base.isEmpty())
        return STRING();
    std::vector<STRING> steps;
    for (const STRING& name : names)
        if (!takeSteps(name, steps))
            return STRING();
    if (steps.empty())
        return STRING();
    STRING path = base;
    for (const STRING& step : steps) {
        if (!path.endsWith("/"))
            path += '/';
        path += step;
    }
    if ((names.end() - 1)->endsWith("/"))
        path += '/';
    return path;
}
