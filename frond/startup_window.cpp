/*
 * Holds at most one start-up widget in a function-local static and ties it to the start-up message
 * hook. Opening closes the widget before it, loads the picture, paints the new widget and
 * registers a function that passes texts to it. Closing removes that function before it destroys
 * the widget.
 */
#include "frond/startup_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <memory>

#include "frond/startup_message.h"

namespace frond {

namespace {

constexpr const char* firstText = "Loading program, please wait";

class StartupWidget : public QWidget {
public:
    // The text line sits above the picture: a 400 by 300 picture and a font 16 pixels high give a
    // window of 400 by 316.
    StartupWidget(const QString& title, const QPixmap& picture)
        : QWidget(nullptr, title.isEmpty() ? Qt::SplashScreen | Qt::FramelessWindowHint : Qt::Window),
          picture(picture), text(QString::fromLatin1(firstText)), lineHeight(fontMetrics().height())
    {
        setWindowTitle(title);
        // Qt then erases nothing before a paint, so paintEvent has to cover both the text line and
        // the picture's area itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(picture.width(), lineHeight + picture.height());
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
    }

    void setText(const QString& newText)
    {
        text = newText;
        // Paints at once, where update() would wait for an event loop that may not run yet.
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The whole text line is painted white first, so a shorter text leaves nothing
        // of a longer one.
        painter.fillRect(0, 0, width(), lineHeight, Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter.drawPixmap(0, lineHeight, picture);
    }

private:
    QPixmap picture;
    QString text;
    int lineHeight;
};

std::unique_ptr<StartupWidget>& openWindow()
{
    static std::unique_ptr<StartupWidget> window;
    return window;
}

} // namespace

void showStartupWindow(const char* title, const char* bitmapName)
{
    // Comes before the picture is loaded, so a missing picture still ends the earlier window.
    closeStartupWindow();
    const QPixmap picture(QStringLiteral(":/") + QString::fromUtf8(bitmapName));
    if (picture.isNull())
        return;
    auto& window = openWindow();
    window = std::make_unique<StartupWidget>(title ? QString::fromUtf8(title) : QString(), picture);
    window->show();
    window->repaint();
    StartupWidget* shown = window.get();
    // The hook keeps a plain pointer; it holds only until closeStartupWindow resets the widget.
    setStartupWindow([shown](const QString& text) { shown->setText(text); });
}

void closeStartupWindow()
{
    auto& window = openWindow();
    if (!window)
        return;
    // Goes first, so no message can reach a destroyed widget.
    setStartupWindow({});
    window.reset();
}

QWidget* startupWindow() { return openWindow().get(); }

} // namespace frond
