/*
 * Rebuilds a text with plain line feeds and gives it to the memo in one call, replacing the old
 * content.
 */
#include "Source/ledraDb/control_text.h"

#include <QPlainTextEdit>
#include <QStringList>

#include "qor/vcl/qt_text.h"

namespace qor::vcl {

void setControlText(QPlainTextEdit& control, const STRING& text)
{
    QStringList lines = toQString(text).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // One carriage return at most goes from each end: "a\r\r" becomes "a\r".
        if (line.startsWith(QLatin1Char('\r')))
            line.remove(0, 1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    control.setPlainText(lines.join(QLatin1Char('\n')));
}

} // namespace qor::vcl
