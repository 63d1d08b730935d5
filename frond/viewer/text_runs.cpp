#include "frond/viewer/text_runs.h"

#include "qor/charset.h"

#include <string>

namespace frond {

int characterLength(const qor::STRING& text, int index)
{
    const int size = text.getLength();
    if (index < 0 || index >= size)
        return 0;
    const char* bytes = text.getText() + index;
    const auto first = static_cast<unsigned char>(bytes[0]);
    const int sequence = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (sequence > 1 && index + sequence <= size && qor::isValidUTF8(bytes, static_cast<uint32_t>(sequence)))
        return sequence;
    return 1;
}

int characterStart(const qor::STRING& text, int index)
{
    if (index >= text.getLength())
        return text.getLength();
    for (int back = 1; back <= 3 && index - back >= 0; ++back)
        if (characterLength(text, index - back) > back)
            return index - back;
    return index;
}

qor::STRING runText(const qor::STRING& nodeText)
{
    const int32_t tag = nodeText.getCharSet();
    if (tag == qor::STRING::utf8CharSet || tag == qor::STRING::utf8WideCharSet || tag == qor::STRING::asciiCharSet ||
        nodeText.isEmpty())
        return nodeText;
    const std::string bytes = nodeText.utf8Bytes();
    qor::STRING text;
    text.assignText(bytes.data(), static_cast<int>(bytes.size()));
    text.setCharSet(qor::STRING::utf8CharSet);
    return text;
}

qor::STRING normalizeText(const qor::STRING& text, bool preserveSpaces, bool preserveNewlines)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.getLength()));
    unsigned char column = 0;
    bool collapsed = false; // the last output was a blank standing for white space
    const char* bytes = text.getText();
    for (int i = 0; i < text.getLength();) {
        const int n = characterLength(text, i);
        const char c = bytes[i];
        if (n == 1 && c == '\t' && preserveSpaces) {
            do {
                out += ' ';
                ++column;
            } while (column % 8 != 0);
        } else if (n == 1 && c == '\n' && preserveNewlines) {
            out += '\n';
            collapsed = true;
            column = 0;
        } else if (n > 1 || !qor::isCSpace(c) || preserveSpaces) {
            out.append(bytes + i, static_cast<std::size_t>(n));
            collapsed = false;
            ++column;
        } else if (!collapsed) {
            out += ' ';
            collapsed = true;
            ++column;
        }
        i += n;
    }
    qor::STRING result;
    result.assignText(out.data(), static_cast<int>(out.size()));
    if (!result.isEmpty())
        result.setCharSet(text.getCharSet() == qor::STRING::asciiCharSet ? qor::STRING::asciiCharSet
                                                                         : qor::STRING::utf8CharSet);
    return result;
}

} // namespace frond
