// A window from which a test drags local files and directories onto another program,
// as a user drags them out of a file manager: a press of the left button on it starts
// a drag of the paths given as arguments (their file URLs, text/uri-list, offered as a
// copy), which the pointer then carries wherever the test moves it. The program stays
// after the button's release, as a file manager does, for the target reads the URLs
// from it only then; it ends once the target said it is finished (XdndFinished), and
// prints what became of the drag: "copied" and status 0 when the target took the
// paths, "refused" when it declined them at the end, "ignored" when no target took
// them at all, "unanswered" when none said it finished within a minute (status 1).
//
//     ledra_drag_source <path>...

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QDrag>
#include <QList>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// The XDND message of the target that ends a drop, and whether it took the data.
class FinishedWatch : public QAbstractNativeEventFilter {
public:
    explicit FinishedWatch(xcb_atom_t finished) : finished(finished) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type == finished && !accepted)
            accepted = (client->data.data32[1] & 1) != 0; // XDND 5: bit 0 of the second word
        return false; // Qt ends its drag with it too
    }

    std::optional<bool> accepted; // none until the target finished

private:
    const xcb_atom_t finished;
};

void end(const char* outcome, int status)
{
    std::printf("%s\n", outcome);
    std::fflush(stdout);
    QCoreApplication::exit(status);
}

class DragSource : public QWidget {
public:
    DragSource(QList<QUrl> dragged, FinishedWatch& watch) : dragged(std::move(dragged)), watch(watch)
    {
        setWindowTitle(QStringLiteral("Drag Source"));
        resize(160, 100);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || started)
            return;
        started = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(dragged);
        drag->setMimeData(data);
        // Runs until the button is released over a target or elsewhere.
        if (drag->exec(Qt::CopyAction) != Qt::CopyAction) {
            end("ignored", 1);
            return;
        }
        auto* waiting = new QTimer(this);
        connect(waiting, &QTimer::timeout, this, [this] {
            if (watch.accepted)
                end(*watch.accepted ? "copied" : "refused", *watch.accepted ? 0 : 1);
            else if (++ticks > 1200)
                end("unanswered", 1);
        });
        waiting->start(50);
    }

private:
    const QList<QUrl> dragged;
    FinishedWatch& watch;
    bool started = false; // one drag a run
    int ticks = 0;
};

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QList<QUrl> dragged;
    for (const QString& path : QCoreApplication::arguments().mid(1))
        dragged << QUrl::fromLocalFile(path);
    auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
    if (dragged.isEmpty() || !x11) {
        std::fprintf(stderr, "usage: ledra_drag_source <path>... (on an X display)\n");
        return 2;
    }
    FinishedWatch watch(atomNamed(x11->connection(), "XdndFinished"));
    application.installNativeEventFilter(&watch);
    DragSource window(dragged, watch);
    window.show();
    return application.exec();
}
