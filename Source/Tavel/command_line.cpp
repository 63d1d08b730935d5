#include "Source/Tavel/command_line.h"

#include "frond/text.h"

qor::STRING commandLinePath(const QStringList& arguments)
{
    QString text = arguments.join(QLatin1Char(' '));
    if (text.startsWith(QLatin1Char('"'))) {
        text.remove(0, 1);
        // Only a closing quote goes: a path whose quote was never closed keeps its end.
        if (text.endsWith(QLatin1Char('"')))
            text.chop(1);
    }
    return frond::fromQString(text);
}
