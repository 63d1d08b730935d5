// viewer_host: shows the XHTML file named on the command line in the markup viewer's
// window inside a plain Qt window titled "viewer host", for the test that drives it on
// a virtual display. After every scroll and resize it writes one line to the standard
// output: "scroll X Y client W H vbar V hbar H thumb X Y W H" (V, H: 1 while the bar
// shows; the vertical thumb in window coordinates), and at
// the start where the vertical bar lies: "vbar-geometry X Y W H" in window coordinates.
// It prints "caret TEXT" when the caret enters a text node (TEXT: the node's value, line
// feeds as blanks), "changed TEXT" when typing changed one, and "blink V" at each tick
// of the caret (V: 1 while shown). Given a second file name, it writes the document
// there when its window closes.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <cstdio>
#include <sstream>
#include <string>

#include "frond/messages.h"
#include "frond/viewer/tavelor_child.h"
#include "frond/window_host.h"
#include "qor/xml/css_cascade.h"
#include "qor/xml/node.h"
#include "qor/xml/parser.h"

namespace {

using namespace frond;

const char* const styleSheet = "html, body, div, p, h1, pre { display: block; font-family: 'DejaVu Sans'; "
                               "font-size: 16px }\n"
                               "body { margin: 8px } p { margin-top: 8px; margin-bottom: 8px }\n"
                               "pre { white-space: pre }\n";

// One line for a text node's value: line feeds become blanks.
std::string oneLine(LPARAM node)
{
    std::string text;
    if (auto* found = reinterpret_cast<qor::xml::XmlText*>(node)) {
        const std::string value = found->getValue(qor::xml::plainOutput).utf8Bytes();
        for (const char c : value)
            text += c == '\n' ? ' ' : c;
    }
    return text;
}

class ReportingViewer : public TavelorChild {
public:
    void report()
    {
        const auto shown = [](QScrollBar* bar) { return bar && bar->isVisibleTo(bar->parentWidget()) ? 1 : 0; };
        QRect thumb;
        if (QScrollBar* bar = verticalBar()) {
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = Qt::Vertical;
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            option.singleStep = bar->singleStep();
            option.pageStep = bar->pageStep();
            option.rect = bar->rect();
            thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
            thumb.translate(bar->pos());
        }
        std::printf("scroll %d %d client %d %d vbar %d hbar %d thumb %d %d %d %d\n", scrollX, scrollY, viewWidth(),
                    viewHeight(), shown(verticalBar()), shown(horizontalBar()), thumb.x(), thumb.y(), thumb.width(),
                    thumb.height());
        std::fflush(stdout);
    }
    ProcessStatus handleVertScroll(int code, int position, QWidget* bar) override
    {
        const ProcessStatus status = TavelorChild::handleVertScroll(code, position, bar);
        report();
        return status;
    }
    ProcessStatus handleHorizScroll(int code, int position, QWidget* bar) override
    {
        const ProcessStatus status = TavelorChild::handleHorizScroll(code, position, bar);
        report();
        return status;
    }
    void handleTimer() override
    {
        TavelorChild::handleTimer();
        std::printf("blink %d\n", caretVisible ? 1 : 0);
        std::fflush(stdout);
    }
    ProcessStatus handleResize(QSize size) override
    {
        const ProcessStatus status = TavelorChild::handleResize(size);
        report();
        return status;
    }
};

// Keeps the viewer as large as the window.
class Filling : public QObject {
public:
    Filling(QWidget& form, ReportingViewer& viewer) : form(form), viewer(viewer) { form.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &form && event->type() == QEvent::Resize)
            viewer.setBounds(0, 0, form.width(), form.height());
        return false;
    }

private:
    QWidget& form;
    ReportingViewer& viewer;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: viewer_host FILE [OUTPUT]\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::istringstream in(file.readAll().toStdString());
    qor::xml::Parser parser(in, qor::STRING(argv[1]));
    std::unique_ptr<qor::xml::Document> document = parser.readFile(true);
    document->readCss(qor::STRING(styleSheet), false);
    document->computeStyles(document.get(), qor::css::screenMedium);

    QWidget form;
    form.setWindowTitle(QStringLiteral("viewer host"));
    form.resize(400, 300);
    BasicWindow formWindow;
    formWindow.attach(&form);
    // The nodes in the messages belong to the document, which outlives the window.
    new MessageReceiver(form, [](UINT message, WPARAM, LPARAM node) -> LRESULT {
        if (message == WM_USER || message == WM_USER + 1) {
            std::printf("%s %s\n", message == WM_USER ? "caret" : "changed", oneLine(node).c_str());
            std::fflush(stdout);
        }
        return 0;
    });
    ReportingViewer viewer;
    viewer.setBounds(0, 0, 400, 300);
    viewer.create(&formWindow);
    Filling filling(form, viewer);
    viewer.setDocument(document.get());
    if (QScrollBar* bar = viewer.verticalBar()) {
        const QRect place = bar->geometry();
        std::printf("vbar-geometry %d %d %d %d\n", place.x(), place.y(), place.width(), place.height());
        std::fflush(stdout);
    }
    form.show();
    const int result = application.exec();
    if (argc > 2) {
        QFile output(QString::fromLocal8Bit(argv[2]));
        const qor::STRING text = document->generateDoc();
        if (!output.open(QIODevice::WriteOnly) || output.write(text.getText(), text.getLength()) != text.getLength()) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 2;
        }
    }
    return result;
}
