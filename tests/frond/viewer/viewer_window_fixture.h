#pragma once
// The markup viewer's window offscreen, as a child of a Qt form whose receiver records
// what the window posts, and any message box the window opens. Layout measures with
// fixed metrics (16 px text, 8 px a character, lines as high as the layout makes them)
// unless a test wants real fonts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "frond/dialogs.h"
#include "frond/viewer/tavelor_child.h"
#include "frond/window_device.h"
#include "frond/window_host.h"
#include "qor/xml/node.h"
#include "tests/frond/support/fake_metrics_device.h"
#include "tests/frond/viewer/viewer_fixture.h"

namespace frond_viewer_test {

using namespace frond;

inline const char* const sheet = "div, p, body, html { display: block; font-size: 16px }\n"
                          "pre { display: block; white-space: pre; font-size: 16px }\n"
                          "t { display: table } r { display: table-row } c { display: table-cell }\n";

inline void runEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Measures with the fixed metrics, on the window's surface, and has it copied as a
// DrawDevice would.
class FakeDrawDevice : public frond_test::FakeMetricsDevice {
public:
    explicit FakeDrawDevice(WindowHost& host) : FakeMetricsDevice(host.surface()), target(&host) {}
    ~FakeDrawDevice() override
    {
        if (target)
            target->update();
    }

private:
    QPointer<WindowHost> target;
};

class FakeViewer : public TavelorChild {
public:
    bool realFonts = false;
    int paints = 0;

    ProcessStatus handleRepaint(RepaintDevice& device) override
    {
        ++paints;
        return TavelorChild::handleRepaint(device);
    }

protected:
    std::unique_ptr<Device> openDevice() override
    {
        auto* host = dynamic_cast<WindowHost*>(handle());
        if (realFonts || !host)
            return TavelorChild::openDevice();
        return std::make_unique<FakeDrawDevice>(*host);
    }
};

class Viewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.resize(600, 500);
        new MessageReceiver(form, [this](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            posted.emplace_back(message, lParam);
            return 0;
        });
        formWindow.attach(&form);
        // Shown, so that resizes and repaints arrive as they would on the screen.
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // The viewer as a child of the form, client width by height.
    FakeViewer& make(int width = 300, int height = 200, bool create = true)
    {
        viewer = std::make_unique<FakeViewer>();
        viewer->setBounds(0, 0, width, height);
        if (create) {
            EXPECT_EQ(viewer->create(&formWindow), psPROCESSED);
            runEvents();
        }
        return *viewer;
    }
    WindowHost& host() { return *dynamic_cast<WindowHost*>(viewer->handle()); }

    qor::xml::Document& document(const std::string& markup, const std::string& css = "")
    {
        documents.push_back(readDocument(markup, std::string(sheet) + css));
        return *documents.back();
    }
    // Text paragraphs, each one line of "line N".
    qor::xml::Document& lines(int count)
    {
        std::string markup = "<div>";
        for (int i = 0; i < count; ++i)
            markup += "<p>line " + std::to_string(i) + "</p>";
        return document(markup + "</div>");
    }

    // The element children of a node, in order.
    static std::vector<qor::xml::Element*> containers(const qor::xml::Element* node)
    {
        std::vector<qor::xml::Element*> result;
        for (uint32_t i = 0; i < node->getNumObjects(); ++i)
            if (dynamic_cast<qor::xml::XmlContainer*>(node->getElement(i)))
                result.push_back(node->getElement(i));
        return result;
    }

    // The height of one line of the fixture's text, as the layout gives it.
    int lineHeight()
    {
        frond_viewer_test::TestDevice test;
        auto doc = readDocument("<div><p>x</p></div>", sheet);
        XML_VIEWER_BOX_PTR root = frond_viewer_test::buildTree(test.device, *doc);
        frond_viewer_test::layOut(test.device, *root, 300);
        return root->bottom;
    }

    bool shown(QScrollBar* bar) const { return bar && bar->isVisibleTo(bar->parentWidget()); }
    QImage surface() { return host().surface().copy(); }

    // The first text run of the tree, depth first.
    static const XML_LINE_CHUNK* firstRun(const XML_VIEWER_BOX& box)
    {
        for (uint32_t l = 0; l < box.lines.size(); ++l)
            for (uint32_t c = 0; c < box.lines[l].chunks.size(); ++c)
                if (box.lines[l].chunks[c].textNode)
                    return &box.lines[l].chunks[c];
        for (uint32_t i = 0; i < box.items.size(); ++i)
            if (box.items[i].box)
                if (const XML_LINE_CHUNK* run = firstRun(*box.items[i].box))
                    return run;
        for (uint32_t i = 0; i < box.childBoxes.size(); ++i)
            if (const XML_LINE_CHUNK* run = firstRun(*box.childBoxes[i]))
                return run;
        return nullptr;
    }

    QWidget form;
    BasicWindow formWindow;
    std::vector<std::pair<UINT, LPARAM>> posted;
    std::vector<std::unique_ptr<qor::xml::Document>> documents;
    std::unique_ptr<FakeViewer> viewer;
    std::vector<MessageBoxRequest> boxes;
    MessageBoxHandlerInstaller scriptedBoxes{[this](const MessageBoxRequest& box) {
        boxes.push_back(box);
        return mrOk;
    }};
};

} // namespace frond_viewer_test
