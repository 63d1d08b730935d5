#pragma once
// The plain-text editor keeps a file's bytes: what it reads it writes back unchanged
// but for the user's edits. UTF-8 stays UTF-8; any other bytes are Windows-1252, whose
// five undefined bytes read as the C1 controls of their number and are written back as
// those bytes. The line end of the file (the first one found) is kept, and so is a
// missing final line end; the widget sees line feeds only. A CR that is no line end
// would break the line in the widget: it shows as U+240D and is written back as a CR.

#include <QByteArray>
#include <QString>

struct EditedText {
    enum CharSet { utf8, windows1252 };
    CharSet charSet = utf8;
    QByteArray lineEnd = "\n"; // "\r\n", "\r" or "\n"
    // A NUL byte, a paragraph separator or U+240D, which the widget cannot keep or tell
    // apart: the file is shown read-only.
    bool cannotKeep = false;
    QString text;              // line feeds for the file's line ends
};

EditedText decodeText(const QByteArray& bytes);
// The bytes of the text as the file had them. False when a character cannot be
// written in the file's character set (Windows-1252): nothing is given then.
bool encodeText(const EditedText& format, const QString& text, QByteArray& bytes);
