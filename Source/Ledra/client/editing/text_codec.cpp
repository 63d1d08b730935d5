/*
 * Turns a file's bytes into editor text and back. decodeText notes the first line end, picks UTF-8
 * or Windows-1252, and leaves line feeds as the line breaks; encodeText takes the resulting
 * EditedText as its format and undoes these steps on the current text. The format must therefore
 * come from decoding the same file. Plain ASCII and empty input count as UTF-8.
 */
#include "Source/Ledra/client/editing/text_codec.h"

#include <QStringDecoder>

namespace {

// Windows-1252's 0x80-0x9F; 0 marks the five bytes it leaves undefined.
constexpr char16_t upperControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char16_t fromWindows1252(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0 && upperControls[byte - 0x80])
        return upperControls[byte - 0x80];
    return byte;
}

// -1 when the character has no byte.
int toWindows1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c < 0x100))
        return c;
    // An undefined slot matches its own number: U+0081 gives 0x81, while U+0080 gives -1 because
    // that slot holds the euro sign.
    for (int i = 0; i < 32; ++i)
        if (upperControls[i] == c || (upperControls[i] == 0 && c == 0x80 + i))
            return 0x80 + i;
    return -1;
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    // The comparison catches input that decodes without error but would come back different, such
    // as a leading byte order mark, which the decoder drops.
    return !decoder.hasError() && decoded.toUtf8() == bytes;
}

QByteArray firstLineEnd(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n')
            return "\n";
        if (bytes[i] == '\r')
            return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? "\r\n" : "\r";
    }
    return "\n";
}

constexpr char16_t strayReturn = 0x240D;

} // namespace

EditedText decodeText(const QByteArray& bytes)
{
    EditedText result;
    result.lineEnd = firstLineEnd(bytes);
    if (isUtf8(bytes)) {
        result.text = QString::fromUtf8(bytes);
    } else {
        result.charSet = EditedText::windows1252;
        result.text.reserve(bytes.size());
        for (const char byte : bytes)
            result.text.append(QChar(fromWindows1252(static_cast<unsigned char>(byte))));
    }
    if (result.lineEnd != "\n")
        result.text.replace(QString::fromLatin1(result.lineEnd), QStringLiteral("\n"));
    // Tested before the next replacement: afterwards a stray CR could not be told from a U+240D of
    // the file itself.
    result.cannotKeep = result.text.contains(QChar(0)) || result.text.contains(QChar::ParagraphSeparator) ||
                        result.text.contains(QChar(strayReturn));
    result.text.replace(QChar('\r'), QChar(strayReturn));
    return result;
}

bool encodeText(const EditedText& format, const QString& text, QByteArray& bytes)
{
    QString withLineEnds = text;
    withLineEnds.replace(QChar(strayReturn), QChar('\r'));
    if (format.lineEnd != "\n")
        withLineEnds.replace(QStringLiteral("\n"), QString::fromLatin1(format.lineEnd));
    if (format.charSet == EditedText::utf8) {
        bytes = withLineEnds.toUtf8();
        return true;
    }
    // Filled apart from bytes, so the caller's array is untouched when a character has no byte.
    QByteArray encoded;
    encoded.reserve(withLineEnds.size());
    for (const QChar c : withLineEnds) {
        const int byte = toWindows1252(c.unicode());
        if (byte < 0)
            return false;
        encoded.append(static_cast<char>(byte));
    }
    bytes = encoded;
    return true;
}
