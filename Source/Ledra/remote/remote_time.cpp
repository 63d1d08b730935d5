/*
 * Converts epoch seconds to calendar fields through Qt's local time zone; the final field is 0, as
 * input carries whole seconds.
 */
#include "Source/Ledra/remote/remote_time.h"

#include <QDateTime>

qor::vcl::LocalDateTime localTimeOfRemoteSeconds(int64_t seconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), 0};
}
