#pragma once
// Collects what Qt warns while the object lives, from any thread. Qt reports much
// that goes wrong only as a warning (a connection used by a thread other than its
// own, a widget touched from the wrong thread), so tests look at what it heard.

#include <QLatin1String>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

namespace qor_test {

class QtWarnings {
public:
    QtWarnings()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        heard.clear();
        previous = qInstallMessageHandler(&record);
    }
    ~QtWarnings() { qInstallMessageHandler(previous); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    std::vector<std::string> all() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return heard;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // The offscreen platform of the tests of forms says so when a window asks for
        // what it cannot do (keep a window's size limits); that is no fault of the form.
        if (type == QtDebugMsg || type == QtInfoMsg ||
            message == QLatin1String("This plugin does not support propagateSizeHints()"))
            return;
        const std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(message.toStdString());
    }

    static inline std::mutex mutex;
    static inline std::vector<std::string> heard;
    QtMessageHandler previous = nullptr;
};

} // namespace qor_test
