#include "frond/application.h"

#include <QCoreApplication>

namespace frond {

void pumpMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace frond
