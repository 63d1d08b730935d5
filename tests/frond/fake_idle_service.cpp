// A desktop's idle monitor on the session bus, for the idle source's tests: takes the
// service name, answers the method on the object path and interface with the value
// (uint64 for "t", uint32 for "u"), and says "ready" once the name is its own.
// Arguments: service path interface method type value.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <iostream>

namespace {

class Monitor : public QDBusVirtualObject {
public:
    Monitor(QString interface, QString method, QVariant value)
        : interface(std::move(interface)), method(std::move(method)), value(std::move(value))
    {
    }
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"%1\"><method name=\"%2\"/></interface>").arg(interface, method);
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != interface || message.member() != method)
            return false;
        connection.send(message.createReply(value));
        return true;
    }

private:
    QString interface;
    QString method;
    QVariant value;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 7) {
        std::cerr << "usage: fake_idle_service service path interface method t|u value\n";
        return 2;
    }
    const qulonglong number = arguments[6].toULongLong();
    const QVariant value = arguments[5] == QLatin1String("t") ? QVariant::fromValue<qulonglong>(number)
                                                               : QVariant::fromValue<uint>(static_cast<uint>(number));
    Monitor monitor(arguments[3], arguments[4], value);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(arguments[2], &monitor) || !bus.registerService(arguments[1])) {
        std::cerr << "cannot register on the session bus\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    return QCoreApplication::exec();
}
