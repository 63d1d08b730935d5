#pragma once
// The idle probe program (idle_probe_program.cpp) driven by a test: its chosen kind,
// then a reading per request.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace qor_test {

class Probe {
public:
    explicit Probe(const QProcessEnvironment& environment)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(FROND_IDLE_PROBE), {});
        kind = line();
    }
    ~Probe()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
    }
    long read()
    {
        process.write("read\n");
        return line().toLong();
    }

    QString kind;

private:
    QString line()
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(20000))
                return QStringLiteral("(no answer)");
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    QProcess process;
};

} // namespace qor_test
