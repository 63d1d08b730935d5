// The markup viewer's window offscreen, as a child of a Qt form whose receiver records
// what the window posts: documents given and replaced, its own scroll bars and the
// nested WM_SIZE their showing sends, the scroll codes, bringing a node into view, the
// caret's drawing, blinking and placing again after each layout, the bounded widening,
// and the window's picture. Layout measures with fixed metrics (16 px text, 8 px a
// character, lines as high as the layout makes them) unless a test wants real fonts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "frond/dialogs.h"
#include "frond/viewer/tavelor_child.h"
#include "frond/window_device.h"
#include "frond/window_host.h"
#include "qor/exceptions.h"
#include "qor/xml/node.h"
#include "tests/frond/support/fake_metrics_device.h"
#include "tests/frond/viewer/viewer_fixture.h"
#include "tests/frond/viewer/viewer_window_fixture.h"

namespace {

using namespace frond;
using namespace frond_viewer_test;

// ---- Documents ----

TEST_F(Viewer, ANullDocumentEmptiesTheViewWithoutARepaint)
{
    FakeViewer& window = make();
    window.setDocument(nullptr);
    EXPECT_FALSE(window.rootBox);
    EXPECT_EQ(window.getWindowClassName(), "TavelorChild");

    window.setDocument(&lines(3));
    ASSERT_TRUE(window.rootBox);
    window.cursor = TavelorChild::emptyCursor();
    ASSERT_TRUE(window.rootBox->findElementPosition(nullptr, window.scrollX, window.scrollY, window.cursor) ==
                false);
    window.showElement(containers(documents.back()->getRoot()).front());
    ASSERT_TRUE(window.cursor.box) << "a caret to empty";
    runEvents();
    const int paints = window.paints;
    ASSERT_TRUE(host().invalidRegion().isEmpty());

    window.setDocument(nullptr);
    EXPECT_FALSE(window.rootBox);
    EXPECT_FALSE(window.cursor.box);
    EXPECT_EQ(window.cursor.lineIndex, -1);
    EXPECT_EQ(window.cursor.chunkIndex, -1);
    EXPECT_TRUE(host().invalidRegion().isEmpty()) << "nothing invalidated";
    runEvents();
    EXPECT_EQ(window.paints, paints);
}

TEST_F(Viewer, ADocumentBeforeTheFirstSizeIsLaidOutByIt)
{
    FakeViewer& window = make(320, 240, false);
    window.setDocument(&lines(2));
    ASSERT_TRUE(window.rootBox);
    EXPECT_GT(window.rootBox->items.size() + window.rootBox->childBoxes.size(), 0u) << "built";
    EXPECT_EQ(window.rootBox->right, 0) << "not laid out";
    ASSERT_EQ(window.create(&formWindow), psPROCESSED);
    EXPECT_EQ(window.viewWidth(), 320);
    EXPECT_EQ(window.documentRect.right, 320) << "laid out at the client width";
    EXPECT_EQ(window.documentRect.bottom, 2 * lineHeight());
}

TEST_F(Viewer, ADocumentWithoutRootShowsNothingAndTheNextShows)
{
    FakeViewer& window = make();
    qor::xml::Document empty("empty.xml");
    window.setDocument(&empty);
    ASSERT_TRUE(window.rootBox);
    EXPECT_EQ(window.documentRect.bottom, 0);
    runEvents();
    window.setDocument(&lines(2));
    EXPECT_EQ(window.documentRect.bottom, 2 * lineHeight());
    runEvents();
    EXPECT_TRUE(host().invalidRegion().isEmpty());
}

TEST_F(Viewer, RefreshRebuildsTheSameElementKeepsTheScrollAndRemovesTheCaret)
{
    FakeViewer& window = make();
    window.setDocument(&lines(40));
    window.handleVertScroll(4, 100, nullptr);
    window.showElement(containers(documents.back()->getRoot()).front());
    window.startCaret();
    window.scrollY = 100;
    const XML_VIEWER_BOX* before = window.rootBox.get();
    qor::xml::Element* element = window.rootBox->element;
    window.refresh();
    EXPECT_NE(window.rootBox.get(), before);
    EXPECT_EQ(window.rootBox->element, element);
    EXPECT_EQ(window.scrollY, 100);
    EXPECT_FALSE(window.cursor.box);
    EXPECT_FALSE(window.timer1Running());
}

// ---- Bars ----

TEST_F(Viewer, TheBarsFollowTheDocumentsExtent)
{
    FakeViewer& window = make(300, 200);
    // Short: no bars, positions 0.
    window.setDocument(&lines(40));
    window.handleVertScroll(4, 60, nullptr);
    window.setDocument(&lines(2));
    EXPECT_FALSE(shown(window.verticalBar()));
    EXPECT_FALSE(shown(window.horizontalBar()));
    EXPECT_EQ(window.scrollY, 0);
    EXPECT_EQ(window.viewWidth(), 300);

    // Tall: the vertical bar takes its width off the client.
    window.setDocument(&lines(40));
    ASSERT_TRUE(shown(window.verticalBar()));
    EXPECT_FALSE(shown(window.horizontalBar()));
    const int barWidth = window.verticalBar()->width();
    EXPECT_GT(barWidth, 0);
    EXPECT_EQ(window.viewWidth(), 300 - barWidth);
    EXPECT_EQ(window.clientWidth(), 300 - barWidth) << "the WM_SIZE the bar sent";
    EXPECT_EQ(window.documentRect.right, 300 - barWidth) << "laid out again in the narrower client";
    EXPECT_EQ(window.verticalBar()->maximum(), 40 * lineHeight() - 200);
    EXPECT_EQ(host().surface().width(), 300 - barWidth);

    // A table wider than the window: laid out wider, the range from the client width.
    window.setDocument(&document("<div><t><r><c style='width: 500px'>x</c></r></t></div>"));
    ASSERT_TRUE(shown(window.horizontalBar()));
    EXPECT_FALSE(shown(window.verticalBar()));
    EXPECT_GE(window.documentRect.right, 500);
    EXPECT_EQ(window.horizontalBar()->maximum(), window.documentRect.right - window.viewWidth());
    EXPECT_EQ(window.viewWidth(), 300);
    EXPECT_EQ(window.viewHeight(), 200 - window.horizontalBar()->height());
}

TEST_F(Viewer, BarsThatMakeEachOtherNecessarySettle)
{
    // A document a little taller than the client with the horizontal bar, and wide
    // enough to need that bar only while the vertical one shows.
    FakeViewer& window = make(300, 200);
    window.setDocument(&lines(1));
    ASSERT_TRUE(window.verticalBar());
    const int barWidth = window.verticalBar()->sizeHint().width();
    const int barHeight = window.horizontalBar()->sizeHint().height();
    const std::vector<std::pair<int, int>> cases = {
        // (fixed width, height) of the one block
        {300 - barWidth / 2, 200 + 4},     // fits the width without the vertical bar
        {300 + 10, 200 - barHeight / 2},   // fits the height without the horizontal bar
        {300 - barWidth / 2, 200 - barHeight / 2},
    };
    for (const auto& [w, h] : cases) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        window.setDocument(&document("<div style='width: " + std::to_string(w) + "px; height: " +
                                     std::to_string(h) + "px'>x</div>"));
        const bool vertical = shown(window.verticalBar());
        const bool horizontal = shown(window.horizontalBar());
        // The client matches the bars, and another WM_SIZE of it changes nothing.
        EXPECT_EQ(window.viewWidth(), 300 - (vertical ? barWidth : 0));
        EXPECT_EQ(window.viewHeight(), 200 - (horizontal ? barHeight : 0));
        window.handleResize(QSize(window.viewWidth(), window.viewHeight()));
        EXPECT_EQ(shown(window.verticalBar()), vertical);
        EXPECT_EQ(shown(window.horizontalBar()), horizontal);
        // A bar shows whenever the document exceeds its side of the client.
        EXPECT_TRUE(vertical || window.documentRect.bottom <= window.viewHeight());
        EXPECT_TRUE(horizontal || window.documentRect.right <= window.viewWidth());
    }
}

// A document that needs the vertical bar only while it is laid out wider than limit:
// the bar's own width takes the need away, and its hiding brings it back.
struct FlippingBox : XML_VIEWER_BOX {
    int32_t limit = 0;
    int32_t layout(Device&, int32_t, int32_t, int32_t width, int32_t, int32_t, RectBorder& out) override
    {
        out = {0, 0, width, width > limit ? 250 : 100};
        return out.bottom;
    }
};

TEST_F(Viewer, BarsThatFlipEachOtherStopAsTheSecondPassLeftThem)
{
    FakeViewer& window = make(300, 200);
    window.setDocument(&lines(1));
    const int barWidth = window.verticalBar()->sizeHint().width();
    auto* flipping = new FlippingBox;
    flipping->limit = 300 - barWidth / 2;
    window.rootBox = XML_VIEWER_BOX_PTR(flipping);
    window.handleResize(QSize(300, 200));
    // Shown by the first pass, hidden by the nested one; the pass nested in that keeps it.
    EXPECT_FALSE(shown(window.verticalBar()));
    EXPECT_EQ(window.viewWidth(), 300);
    EXPECT_EQ(window.scrollY, 0);
}

TEST_F(Viewer, ResizingClampsTheScrollPositionIntoTheNewRange)
{
    FakeViewer& window = make(300, 200);
    window.setDocument(&lines(40));
    window.handleVertScroll(7, 0, nullptr);
    const int bottom = window.scrollY;
    ASSERT_EQ(bottom, 40 * lineHeight() - 200);
    window.setBounds(0, 0, 300, 300);
    EXPECT_EQ(window.scrollY, 40 * lineHeight() - 300);
    EXPECT_EQ(window.verticalBar()->value(), 40 * lineHeight() - 300);
    EXPECT_GT(bottom, window.scrollY);
    // The bar went along with the edge.
    window.setBounds(0, 0, 250, 240);
    const QRect bar = window.verticalBar()->geometry();
    EXPECT_EQ(bar.left(), window.viewWidth());
    EXPECT_EQ(bar.right(), 249);
    EXPECT_EQ(bar.height(), 240);
}

// ---- Scroll codes ----

TEST_F(Viewer, ScrollCodesMoveAndClampInBothDirections)
{
    FakeViewer& window = make(300, 200);
    // 40 lines and a table 1000 px wide.
    std::string markup = "<div><t><r><c style='width: 1000px'>x</c></r></t>";
    for (int i = 0; i < 39; ++i)
        markup += "<p>l</p>";
    window.setDocument(&document(markup + "</div>"));
    ASSERT_TRUE(shown(window.verticalBar()));
    ASSERT_TRUE(shown(window.horizontalBar()));
    struct Case {
        int start, code, position, expected; // expected: -1 the far end, -2 the far end - 20
    };
    const std::vector<Case> cases = {
        {100, 0, 0, 80},  {100, 1, 0, 120}, {10, 0, 0, 0},    {-2, 1, 0, -1},   {-1, 1, 0, -1},
        {100, 4, 37, 37}, {100, 5, 55, 55}, {100, 5, 100000, -1}, {100, 4, -5, 0}, {100, 6, 0, 0},
        {100, 7, 0, -1},
    };
    for (bool vertical : {true, false}) {
        int32_t& position = vertical ? window.scrollY : window.scrollX;
        const int page = vertical ? window.viewHeight() : window.viewWidth();
        const int end = (vertical ? window.documentRect.bottom : window.documentRect.right) - page;
        ASSERT_GT(end, 2 * page);
        std::vector<Case> all = cases;
        all.push_back({page + 5, 2, 0, 5});
        all.push_back({5, 2, 0, 0});
        all.push_back({5, 3, 0, 5 + page});
        all.push_back({end - 5, 3, 0, -1});
        for (const Case& c : all) {
            const auto resolve = [&](int v) { return v == -1 ? end : v == -2 ? end - 20 : v; };
            SCOPED_TRACE((vertical ? "v code " : "h code ") + std::to_string(c.code) + " from " +
                         std::to_string(c.start));
            position = resolve(c.start);
            const ProcessStatus status = vertical ? window.handleVertScroll(c.code, c.position, nullptr)
                                                  : window.handleHorizScroll(c.code, c.position, nullptr);
            EXPECT_EQ(status, psPROCESSED);
            EXPECT_EQ(position, resolve(c.expected));
            QScrollBar* bar = vertical ? window.verticalBar() : window.horizontalBar();
            EXPECT_EQ(bar->value(), position);
        }
        // SB_ENDSCROLL and above are not handled and change nothing.
        position = 33;
        EXPECT_EQ(vertical ? window.handleVertScroll(8, 0, nullptr) : window.handleHorizScroll(8, 0, nullptr),
                  psDO_DEFAULT);
        EXPECT_EQ(position, 33);
    }
}

TEST_F(Viewer, TheUsersActionsOnABarAndTheWheelGiveScrollCodes)
{
    FakeViewer& window = make(300, 200);
    window.setDocument(&lines(40));
    QScrollBar* bar = window.verticalBar();
    ASSERT_TRUE(shown(bar));
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(window.scrollY, 20);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(window.scrollY, 20 + window.viewHeight());
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(window.scrollY, 40 * lineHeight() - 200);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(window.scrollY, 0);
    bar->setSliderPosition(123); // a drag of the thumb
    EXPECT_EQ(window.scrollY, 123);
    // Setting the bar from code is no action.
    bar->setValue(300);
    EXPECT_EQ(window.scrollY, 123);

    // Two notches down over the client area: two line steps.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.handle(), &wheel);
    EXPECT_EQ(window.scrollY, 123 + 40);
}

// ---- showElement ----

TEST_F(Viewer, ShowElementPutsTheFirstRunAtTheTopLeft)
{
    FakeViewer& window = make(300, 200);
    qor::xml::Document& doc = lines(40);
    window.setDocument(&doc);
    // The 31st paragraph lies below the client.
    const std::vector<qor::xml::Element*> paragraphs = containers(doc.getRoot());
    ASSERT_EQ(paragraphs.size(), 40u);
    qor::xml::Element* paragraph = paragraphs[30];
    window.showElement(paragraph);
    ASSERT_TRUE(window.cursor.box);
    const XML_LINE_CHUNK& run = window.cursor.box->lines[window.cursor.lineIndex].chunks[window.cursor.chunkIndex];
    EXPECT_EQ(window.scrollY, 30 * lineHeight());
    EXPECT_EQ(run.y, 30 * lineHeight());
    EXPECT_EQ(window.cursor.charPos, run.start);
    EXPECT_EQ(window.scrollX, 0);
    // Past the bar's range: the window keeps its own position, the bar clamps.
    window.showElement(paragraph);
    window.handleVertScroll(6, 0, nullptr);
    window.showElement(paragraphs.back());
    EXPECT_EQ(window.scrollY, 39 * lineHeight());
    EXPECT_EQ(window.verticalBar()->value(), 40 * lineHeight() - 200);
}

TEST_F(Viewer, ShowElementOfANodeWithoutARunOnlyErasesTheCaret)
{
    FakeViewer& window = make(300, 200);
    qor::xml::Document& doc = document("<div><p>text</p><p></p></div>");
    window.setDocument(&doc);
    window.showElement(containers(doc.getRoot()).front());
    runEvents();
    ASSERT_TRUE(window.caretVisible) << "the repaint drew it";
    const XML_CURSOR_POS before = window.cursor;
    qor::xml::Element* emptyParagraph = containers(doc.getRoot()).back();
    window.showElement(emptyParagraph);
    EXPECT_FALSE(window.caretVisible);
    EXPECT_EQ(window.cursor.box.get(), before.box.get());
    EXPECT_EQ(window.scrollY, 0);
}

// ---- Caret ----

TEST_F(Viewer, TheCaretInvertsAndBlinks)
{
    FakeViewer& window = make(300, 200);
    qor::xml::Document& doc = lines(3);
    window.setDocument(&doc);
    window.showElement(containers(doc.getRoot()).front());
    runEvents();
    EXPECT_TRUE(window.caretVisible) << "a repaint leaves it shown";
    const QImage withCaret = surface();
    {
        DrawDevice device(window);
        window.drawCaret(device);
        EXPECT_FALSE(window.caretVisible);
        const QImage without = surface();
        EXPECT_NE(without, withCaret);
        window.drawCaret(device);
    }
    EXPECT_EQ(surface(), withCaret) << "twice leaves the surface as before";
    EXPECT_TRUE(window.caretVisible);
    EXPECT_TRUE(host().invalidRegion().isEmpty()) << "no WM_PAINT for the caret";

    window.startCaret();
    window.startCaret();
    EXPECT_TRUE(window.timer1Running());
    std::vector<bool> seen;
    for (int i = 0; i < 4; ++i) {
        sendMessage(window.handle(), WM_TIMER, 1, 0);
        seen.push_back(window.caretVisible);
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    // One timer at 500 ms: about two ticks in 1.1 s.
    int ticks = 0;
    bool last = window.caretVisible;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1100) {
        QTest::qWait(20);
        if (window.caretVisible != last) {
            ++ticks;
            last = window.caretVisible;
        }
    }
    EXPECT_EQ(ticks, 2);
    window.stopCaret();
    EXPECT_FALSE(window.timer1Running());
    EXPECT_FALSE(window.cursor.box);
    EXPECT_EQ(window.cursor.lineIndex, -1);
}

TEST_F(Viewer, TheCaretStaysBeforeItsCharacterThroughResizes)
{
    FakeViewer& window = make(400, 300);
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "word" + std::to_string(i % 10) + " ";
    qor::xml::Document& doc = document("<div><p>" + words + "end</p></div>");
    window.setDocument(&doc);
    // The caret before the "n" of "end", on the paragraph's last line.
    ASSERT_TRUE(window.rootBox->findElementPosition(containers(doc.getRoot()).front(), window.scrollX, window.scrollY, window.cursor));
    window.scrollX = window.scrollY = 0;
    XML_VIEWER_BOX& box = *window.cursor.box;
    qor::xml::XmlText* node = box.lines[0].chunks[0].textNode;
    const int32_t charPos = static_cast<int32_t>(words.size()) + 1;
    {
        DrawDevice device(window);
        ASSERT_TRUE(findTextPosition(device, box, node, charPos, window.cursor));
    }
    const int32_t wideLine = window.cursor.lineIndex;
    ASSERT_EQ(wideLine, static_cast<int32_t>(box.lines.size()) - 1);
    for (int width : {150, 400, 220}) {
        SCOPED_TRACE(width);
        window.setBounds(0, 0, width, 3000);
        ASSERT_TRUE(window.cursor.box);
        const XML_LINE& line = window.cursor.box->lines[window.cursor.lineIndex];
        const XML_LINE_CHUNK& chunk = line.chunks[window.cursor.chunkIndex];
        EXPECT_EQ(chunk.textNode, node);
        EXPECT_EQ(window.cursor.charPos, charPos);
        EXPECT_LE(chunk.start, charPos);
        EXPECT_LT(charPos, chunk.start + chunk.length);
        EXPECT_EQ(window.cursor.xOffset, (charPos - chunk.start) * 8);
        EXPECT_EQ(window.cursor.lineIndex, static_cast<int32_t>(window.cursor.box->lines.size()) - 1);
        // And its blink draws there without an index error.
        sendMessage(window.handle(), WM_TIMER, 1, 0);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Viewer, ACaretWhoseTextIsGoneIsRemovedByTheNextLayout)
{
    FakeViewer& window = make(300, 200);
    qor::xml::Document& doc = document("<div><p>abc</p></div>");
    window.setDocument(&doc);
    window.showElement(containers(doc.getRoot()).front());
    ASSERT_TRUE(window.cursor.box);
    window.cursor.charPos = 99; // past the run
    window.handleResize(QSize(window.viewWidth(), window.viewHeight()));
    EXPECT_FALSE(window.cursor.box);
    sendMessage(window.handle(), WM_TIMER, 1, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Viewer, AStaleCursorIsNeverDrawn)
{
    FakeViewer& window = make(300, 200);
    auto old = readDocument("<div><p>old text</p></div>", sheet);
    window.setDocument(old.get());
    window.showElement(containers(old->getRoot()).front());
    window.startCaret();
    window.setDocument(&lines(3));
    old.reset();
    EXPECT_FALSE(window.cursor.box);
    for (int i = 0; i < 3; ++i)
        sendMessage(window.handle(), WM_TIMER, 1, 0);
    sendMessage(window.handle(), WM_KEYDOWN, 0x27, 0);
    sendMessage(window.handle(), WM_CHAR, 'x', 0);
    runEvents();
    EXPECT_TRUE(boxes.empty());
}

// ---- Widening ----

TEST_F(Viewer, WideningIsBounded)
{
    FakeViewer& window = make(300, 200);
    // A page twice as wide as the window: fits after widening.
    window.setDocument(&document("<div style='width: 200%'>x</div>"));
    EXPECT_GE(window.documentRect.right, 600);
    EXPECT_TRUE(shown(window.horizontalBar()));

    // 20 cells of a million pixels cannot fit in 2^24.
    std::string cells;
    for (int i = 0; i < 20; ++i)
        cells += "<c style='width: 1000000px'>x</c>";
    qor::xml::Document& tooWide = document("<div><t><r>" + cells + "</r></t></div>");
    try {
        window.setDocument(&tooWide);
        ADD_FAILURE() << "no exception";
    } catch (const qor::LibraryException& e) {
        EXPECT_STREQ(e.what(), "Document too wide");
    }
    runEvents();
    // A resize shows it once, in a box.
    window.setBounds(0, 0, 310, 200);
    runEvents();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Document too wide");

    // The next document shows.
    window.setDocument(&lines(2));
    EXPECT_EQ(window.documentRect.bottom, 2 * lineHeight());

    // Lines of "pre" growing in length: each widening is the missing amount.
    std::string pre;
    for (int i = 1; i <= 8; ++i)
        pre += std::string(static_cast<size_t>(i * 10), 'a') + "\n";
    window.setDocument(&document("<div><pre>" + pre + "</pre></div>"));
    EXPECT_EQ(window.documentRect.right, 80 * 8);
    EXPECT_EQ(boxes.size(), 1u);
}

// ---- The picture ----

TEST_F(Viewer, AGrabShowsTheBackgroundsOfTheBoxes)
{
    FakeViewer& window = make(300, 200);
    window.realFonts = true;
    window.setDocument(&document("<div><div style='background-color: #ff0000; height: 60px'>red</div>"
                                 "<div style='background-color: #0000ff; height: 60px'>blue</div></div>"));
    runEvents();
    const QImage picture = window.handle()->grab().toImage();
    const QString output = QDir::current().filePath("tavelor_child_grab.png");
    EXPECT_TRUE(picture.save(output));
    const qreal scale = picture.devicePixelRatio();
    const auto at = [&](int x, int y) {
        return picture.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale)) & 0xFFFFFF;
    };
    EXPECT_EQ(at(250, 30), 0xFF0000u);
    EXPECT_EQ(at(250, 90), 0x0000FFu);
    EXPECT_EQ(at(250, 150), QColor(form.palette().color(QPalette::Base)).rgb() & 0xFFFFFF);
}

} // namespace
