/*
 * Checks one text before a post: emptiness is tested first, and a text of exactly the allowed size
 * passes.
 */
#include "Source/Ledra/remote/field_rules.h"

QString fieldRefusal(const char* label, const QString& text, int size, bool required)
{
    if (required && text.isEmpty())
        return QStringLiteral("Field '%1' must have a value").arg(QString::fromUtf8(label));
    if (text.size() > size)
        return QStringLiteral("Field '%1' is longer than %2 characters").arg(QString::fromUtf8(label)).arg(size);
    return QString();
}
