// frond_window_host: a top-level frond window titled "frond window host" with a child
// that draws every character it receives and inverts a line across itself where it
// is clicked, and beside it a label, a tree view of three nodes and a button (a text
// with a tip and a popup menu), for the tests that drive it on a virtual display.
// Every handler call of the windows is written to the standard output, one a line,
// once the window is closed; the program then ends with 0. Each tool tip, as it
// shows, is written to the standard error at once ("tip <window id> <text>"), so
// that a test can look at it while it is there.

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>

#include "frond/application.h"
#include "frond/application_object.h"
#include "frond/controls.h"
#include "frond/tool_tip.h"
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

// The main window, which also records the tree drag with the nodes' texts.
class MainWindow : public RecordingWindow {
public:
    explicit MainWindow(Log& log) : RecordingWindow("main", log), log(log) {}
    void handleTreeDragOver(TreeView*, TreeNode* dragged, TreeNode* under) override
    {
        record("main.handleTreeDragOver", dragged, under);
    }
    void handleTreeDrop(TreeView*, TreeNode* dragged, TreeNode* target) override
    {
        record("main.handleTreeDrop", dragged, target);
    }

private:
    void record(const char* what, TreeNode* dragged, TreeNode* node)
    {
        const std::string line = std::string(what) + "(" + dragged->text.getText() + "," + node->text.getText() + ")";
        // One line per pair: a drag moves over the same node many times.
        if (log.empty() || log.back() != line)
            log.push_back(line);
    }
    Log& log;
};

constexpr int buttonId = 30;
constexpr int menuOpen = 101;
constexpr int menuClose = 102;

} // namespace

int main(int argc, char** argv)
{
    frond::GuardedApplication application(argc, argv);
    const frond::Application programObject(-1);
    Log log;
    MainWindow window(log);
    window.setCaption("frond window host");
    window.setStyle(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    window.setBounds(100, 100, 640, 300);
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
    auto* label = new Label(&window);
    label->setCaption("Nodes:");
    label->setBounds(400, 10, 0, 20);
    label->create(&window);
    auto* tree = new TreeView(&window);
    tree->id = 20;
    tree->setBounds(400, 40, 220, 120);
    if (tree->create(&window) != psPROCESSED)
        return 2;
    for (const char* node : {"one", "two", "three"})
        tree->insertNode(nullptr, node);
    auto* button = new Label(&window);
    button->setCaption("Button");
    button->tipText = "Press for the menu";
    button->id = buttonId;
    button->setBounds(400, 200, 120, 40);
    button->popupMenu = std::make_unique<Menu>();
    button->popupMenu->addItem("Open", menuOpen);
    button->popupMenu->addItem("Close", menuClose);
    button->subclass();
    if (button->create(&window) != psPROCESSED)
        return 2;
    // Hover tips begin after a first tip: this one goes at the next tick of timer 2.
    // It gives the window the focus, which the typing child then takes.
    window.showToolTip("Point at a control for its tip");
    child->widget()->setFocus();
    QTimer tipWatch;
    const ToolTipWindow* reported = nullptr;
    QObject::connect(&tipWatch, &QTimer::timeout, [&] {
        ToolTipWindow* tip = window.toolTip();
        if (tip && tip != reported && tip->widget()) {
            std::fprintf(stderr, "tip %llu %s\n", static_cast<unsigned long long>(tip->widget()->winId()),
                         tip->label().caption().getText());
            std::fflush(stderr);
        }
        reported = tip;
    });
    tipWatch.start(50);
    window.messageLoop();
    for (const std::string& line : log)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return 0;
}
