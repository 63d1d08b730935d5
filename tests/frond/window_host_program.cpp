// frond_window_host: a top-level frond window titled "frond window host" with a child
// that draws every character it receives and inverts a line across itself where it
// is clicked, for the tests that drive it on a virtual display. Every handler call of
// both windows is written to the standard output, one a line, once the window is
// closed; the program then ends with 0.

#include <QApplication>

#include <cstdio>
#include <string>

#include "frond/application.h"
#include "frond/text.h"
#include "frond/window_device.h"
#include "tests/frond/support/recording_window.h"

namespace {

using namespace frond;
using frond_test::Log;
using frond_test::RecordingWindow;

constexpr int lineWidth = 3;

// Draws the characters typed into it and inverts a line at each click; keeps both, so
// that a repaint shows them again.
class TypingChild : public RecordingWindow {
public:
    TypingChild(Log& log, BasicWindow* owner) : RecordingWindow("child", log, owner)
    {
        textFont.logFont().setFaceName("DejaVu Sans");
        textFont.logFont().height = -28;
        textFont.create();
    }

    ProcessStatus handleCharacter(int code) override
    {
        RecordingWindow::handleCharacter(code);
        const char32_t character = static_cast<char32_t>(code);
        typed += QString::fromUcs4(&character, 1);
        DrawDevice device(*this);
        drawTyped(device);
        return psPROCESSED;
    }

    ProcessStatus handleLeftButton(UINT message, WPARAM keys, QPoint point) override
    {
        RecordingWindow::handleLeftButton(message, keys, point);
        if (message == WM_LBUTTONDOWN) {
            lines.push_back(point.y());
            DrawDevice device(*this);
            invertLine(device, point.y());
        }
        return psPROCESSED;
    }

    ProcessStatus handleRepaint(RepaintDevice& device) override
    {
        RecordingWindow::handleRepaint(device);
        drawTyped(device);
        for (const int y : lines)
            invertLine(device, y);
        return psPROCESSED;
    }

private:
    void drawTyped(Device& device)
    {
        device.setFont(textFont);
        device.setBkMode(TRANSPARENT);
        device.moveTo(10, 10);
        device.drawText(fromQString(typed));
    }

    void invertLine(Device& device, int y)
    {
        device.createPen(PS_SOLID, lineWidth, rgb(0, 0, 0));
        device.setROP2(R2_NOT);
        device.moveTo(0, y);
        device.lineTo(clientWidth(), y);
        device.setROP2(R2_COPYPEN);
    }

    Font textFont;
    QString typed;
    std::vector<int> lines;
};

} // namespace

int main(int argc, char** argv)
{
    frond::GuardedApplication application(argc, argv);
    Log log;
    RecordingWindow window("main", log);
    window.setCaption("frond window host");
    window.setStyle(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    window.setBounds(100, 100, 400, 300);
    // The loop ends once the window is gone.
    window.onCall = [&window](const std::string& handler) {
        if (handler == "handleDestroy")
            window.setStopFlag(true);
    };
    if (window.create() != psPROCESSED)
        return 2;
    auto* child = new TypingChild(log, &window);
    child->setStyle(WS_CHILD | WS_VISIBLE);
    child->setBounds(10, 10, 380, 280);
    if (child->create(&window) != psPROCESSED)
        return 2;
    child->widget()->setFocus();
    window.messageLoop();
    for (const std::string& line : log)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}
