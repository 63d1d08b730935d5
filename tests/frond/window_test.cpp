// The window classes on Qt widgets, offscreen, with windows that record every handler
// call (tests/frond/support/recording_window.h) and boxes scripted through the message
// hook: the dispatch table, Qt's input as messages, failures of handlers shown once
// after their event, the order of a close and the deletion after it, timers, drops,
// the status bar, finding children, the surface and its repaints, the fonts a window
// hands on, the message loop and the end of the session.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frond/dialogs.h"
#include "frond/silent_abort.h"
#include "frond/virtual_keys.h"
#include "frond/window.h"
#include "frond/window_device.h"
#include "frond/window_host.h"
#include "qor/exceptions.h"
#include "tests/frond/support/recording_window.h"

namespace {

using namespace frond;
using frond_test::Log;
using frond_test::RecordingWindow;

using Calls = std::vector<std::string>;

// The log keeps entries in the order they were made, so a result can be compared with an exact
// list. A prefix is a window's name with its dot, which picks that window's calls, or a handler's
// name with its opening parenthesis, which finds the handler in whichever window ran it:
// "handleDestroy(" gives "owned2.handleDestroy()" and "main.handleDestroy()" alike.
Calls calls(const Log& log, const std::string& prefix) { return RecordingWindow::calls(log, prefix); }

// Lets the event loop deliver what waits: posted messages, repaints, deferred deletes.
void runEvents()
{
    // One round can post work for the next, such as a handler that posts a message on or a close
    // that leaves a widget to be deleted, hence three rounds.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // processEvents by itself does not carry out deleteLater requests made at this loop level,
        // so they are flushed by name. Without this a closed window's widget would still exist
        // when a test looks for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Windows write into the fixture's log, and the top-level ones are locals of the test body, so
// they are gone before the log is. Tests that compare a whole list clear the log first, because
// creating and showing a window leaves entries too.
class Windows : public ::testing::Test {
protected:
    // A shown top-level window.
    std::unique_ptr<RecordingWindow> topLevel(const std::string& name, QRect place = QRect(40, 40, 240, 180))
    {
        auto window = std::make_unique<RecordingWindow>(name, log);
        window->setStyle(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        window->setBounds(place.x(), place.y(), place.width(), place.height());
        // A failure is noted with EXPECT because the ASSERT macros return without a value, which a
        // function returning a pointer cannot do.
        EXPECT_EQ(window->create(), psPROCESSED);
        // Shown and painted: what follows comes from the test.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        // Drains what creation and the first paint left waiting, so that a later count of repaints
        // starts from a settled window.
        runEvents();
        return window;
    }

    // A shown child window that the parent owns.
    RecordingWindow* childOf(BasicWindow& parent, const std::string& name, QRect place)
    {
        // The parent given to the constructor becomes the owner and deletes the child, so tests
        // hold the result as a plain pointer and must not use it after the child or its parent has
        // closed.
        auto* child = new RecordingWindow(name, log, &parent);
        child->setStyle(WS_CHILD | WS_VISIBLE);
        child->setBounds(place.x(), place.y(), place.width(), place.height());
        EXPECT_EQ(child->create(&parent), psPROCESSED);
        return child;
    }

    // Shows the window active with the focus in the widget, as offscreen input needs.
    static void focus(QWidget* widget)
    {
        widget->window()->show();
        QApplication::setActiveWindow(widget->window());
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, otherwise they would go on typing into a
        // window without the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget->window()));
        widget->setFocus();
        runEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    Log log;
    std::vector<MessageBoxRequest> boxes;
    // Answers OK at once, so no box waits for a user. It is declared after the list it fills and
    // so is destroyed before it, which means the handler cannot outlive what it writes to.
    MessageBoxHandlerInstaller scriptedBoxes{[this](const MessageBoxRequest& box) {
        boxes.push_back(box);
        return mrOk;
    }};
};

// ---- The dispatch table ----

TEST_F(Windows, AWmCloseWhoseHandleCloseAnswersDefaultLeavesTheWindowOpenAndAnswers0)
{
    auto window = topLevel("w");
    // An entry in answers replaces the status that the recording window returns from the handler
    // of that name. Here psDO_DEFAULT stands for a refusal to close.
    window->answers["handleClose"] = psDO_DEFAULT;
    EXPECT_EQ(sendMessage(window->widget(), WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(calls(log, "handleClose("), Calls{"w.handleClose()"});
    EXPECT_TRUE(window->hasWindow());
    EXPECT_TRUE(window->widget()->isVisible());
    EXPECT_FALSE(window->closeAccepted());
    EXPECT_TRUE(calls(log, "handleDestroy(").empty());
    EXPECT_TRUE(calls(log, "defaultProc(16)").empty()) << "WM_CLOSE never reaches the default";

    // Qt's close box is the same message.
    EXPECT_FALSE(window->widget()->close());
    // The log was not cleared after the first attempt, so two entries mean one handleClose for the
    // message and one for Qt's close().
    EXPECT_EQ(calls(log, "handleClose(").size(), 2u);
    EXPECT_TRUE(window->widget()->isVisible());
}

// Each row sends the same command with another notification code. The parent's log is read before
// and after the loop runs: a sent command is there at once, a posted one only afterwards, and
// neither may arrive twice.
TEST_F(Windows, AControlsCommandsReachTheParentSentAtOnceOrPostedForTheLoop)
{
    struct Case {
        int notification;
        const char* parentHandler; // what the parent's dispatch calls
        bool atOnce;               // sent (true) or posted
    };
    const Case cases[] = {
        {BN_CLICKED, "handleButtonClick(7)", false},
        {EN_CHANGE, "handleEditChange(7)", true},
        {EN_CHANGE_RICH, "handleEditChange(7)", true},
        {LBN_SELCHANGE, "handleSelectionChange(7)", true},
        {0x400, "handleNotification(1024,7)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        log.clear();
        auto parent = topLevel("parent");
        RecordingWindow* child = childOf(*parent, "child", QRect(10, 10, 50, 50));
        // A non-null lParam marks the command as coming from a control. The label is a Qt child of
        // the window's widget but lives on the stack; being declared after the parent window it is
        // destroyed first and detaches itself, so Qt does not delete it as well.
        QLabel control(child->widget());
        // The parent's own default would post it on to nobody.
        parent->answers[std::string(c.parentHandler).substr(0, std::string(c.parentHandler).find('('))] = psPROCESSED;
        // The low word carries the control's id and the high word the notification, so the last
        // row's 0x400 with id 7 arrives as handleNotification(1024,7).
        EXPECT_EQ(sendMessage(child->widget(), WM_COMMAND, makeWParam(7, c.notification),
                              reinterpret_cast<LPARAM>(&control)),
                  0);
        const std::string expected = std::string("parent.") + c.parentHandler;
        // Tells sent from posted: before the loop runs, the parent's handler has one call for a
        // sent notification and none for a posted one.
        EXPECT_EQ(calls(log, "parent." + std::string(c.parentHandler)).size(), c.atOnce ? 1u : 0u);
        runEvents();
        EXPECT_EQ(calls(log, "parent." + std::string(c.parentHandler)), Calls{expected});
    }
}

TEST_F(Windows, WithoutAParentAForwardingStatusForwardsNothingAndAnswers0)
{
    auto window = topLevel("w");
    struct Case {
        int notification;
        Calls expected; // once: no default, nothing posted back
    };
    // A click passes through two handlers, handleButtonClick and then handleCommand; the other
    // notifications stop at their own. No row lists a defaultProc entry, and since the events are
    // run before comparing, a message posted back to the window would show up as a surplus call.
    const Case cases[] = {
        {BN_CLICKED, {"w.handleButtonClick(3)", "w.handleCommand(3)"}},
        {EN_CHANGE, {"w.handleEditChange(3)"}},
        {LBN_SELCHANGE, {"w.handleSelectionChange(3)"}},
        {0x400, {"w.handleNotification(1024,3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        log.clear();
        QLabel control;
        EXPECT_EQ(sendMessage(window->widget(), WM_COMMAND, makeWParam(3, c.notification),
                              reinterpret_cast<LPARAM>(&control)),
                  0);
        runEvents();
        EXPECT_EQ(calls(log, "w."), c.expected);
    }
    // A menu command (lParam 0) goes to handleCommand alone.
    log.clear();
    // With no control in lParam the notification word is not looked at as a click, though it is 0:
    // handleButtonClick must be missing from the list.
    EXPECT_EQ(sendMessage(window->widget(), WM_COMMAND, makeWParam(9, 0), 0), 0);
    runEvents();
    EXPECT_EQ(calls(log, "w."), Calls{"w.handleCommand(9)"});
}

// The form is an ordinary QWidget: attach lets a frond child take it as its parent, and the
// MessageReceiver sees what the child sends or posts there.
TEST_F(Windows, AQtFormTakesTheMessagesOfItsFrondChildThroughAReceiver)
{
    QWidget form;
    form.resize(200, 200);
    std::vector<std::pair<UINT, WPARAM>> received;
    new MessageReceiver(form, [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        received.emplace_back(message, wParam);
        // A value unlike the usual 0 shows where the receiver's answer ends up: a message sent
        // straight to the form returns 42, while the child's forwarded WM_COMMAND still answers 0.
        return 42;
    });
    BasicWindow formWindow;
    formWindow.attach(&form);
    RecordingWindow* child = childOf(formWindow, "child", QRect(0, 0, 50, 50));
    QLabel control(child->widget());
    // A click is posted on, an edit's change sent at once (its answer dropped).
    sendMessage(child->widget(), WM_COMMAND, makeWParam(4, BN_CLICKED), reinterpret_cast<LPARAM>(&control));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(sendMessage(child->widget(), WM_COMMAND, makeWParam(5, EN_CHANGE), reinterpret_cast<LPARAM>(&control)),
              0);
    runEvents();
    // The click with id 4 was issued first yet comes second, because it waited in the queue while
    // the change with id 5 was sent directly.
    const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_COMMAND, makeWParam(5, EN_CHANGE)},
                                                           {WM_COMMAND, makeWParam(4, BN_CLICKED)}};
    EXPECT_EQ(received, expected);
    // Sent to the form directly, the receiver answers.
    EXPECT_EQ(sendMessage(&form, WM_USER, 0, 0), 42);
}

TEST_F(Windows, NotificationsOtherThanASelectionChangeReachNoHandlerAndAnswer0)
{
    auto window = topLevel("w");
    RecordingWindow* tree = childOf(*window, "tree", QRect(0, 0, 40, 40));
    // The handler is expected to get 12 although the message's wParam is 0, so the id comes from
    // the window named in the notification.
    tree->id = 12;
    window->answers["handleSelectionChange"] = psPROCESSED;
    struct Case {
        int code;
        int action;
        Calls expected;
    };
    // The two TVN_SELCHANGED rows differ only in the action: 0 is passed over, 2 reaches
    // handleSelectionChange. The other codes are ignored whatever their action of 1 might suggest.
    const Case cases[] = {
        {-400, 1, {}},
        {TVN_BEGINDRAG, 1, {}},
        {TVN_SELCHANGED, 0, {}},
        {TVN_SELCHANGED, 2, {"w.handleSelectionChange(12)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        log.clear();
        Notification notification{c.code, tree->widget(), c.action, nullptr};
        EXPECT_EQ(sendMessage(window->widget(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notification)), 0);
        EXPECT_EQ(calls(log, "w."), c.expected);
    }
}

TEST_F(Windows, WmGetDlgCodeAnswers0x87WhateverWParamHolds)
{
    auto window = topLevel("w");
    // Tries no key, the Tab key and a filled low word, since an answer that depended on the key
    // asked about would differ between them.
    for (const WPARAM wParam : {WPARAM(0), WPARAM(VK_TAB), WPARAM(0xFFFF)})
        EXPECT_EQ(sendMessage(window->widget(), WM_GETDLGCODE, wParam, 0), 0x87);
}

TEST_F(Windows, TheDispatcherAnswersSomeMessagesItself)
{
    auto window = topLevel("w");
    struct Case {
        UINT message;
        LRESULT answer;
        Calls expected;
    };
    // The number in a defaultProc entry is the message itself, so WM_ERASEBKGND shows as 20.
    // WM_INITDIALOG is the row that does not go on to the default. WM_SHOWWINDOW is sent with
    // wParam 0, which means hiding, and so reaches handleHide.
    const Case cases[] = {
        {WM_INITDIALOG, 1, {"w.handleCreate()"}},
        {WM_ERASEBKGND, 1, {"w.handleEraseBackground(0,0,0,0)", "w.defaultProc(20)"}},
        {WM_CAPTURECHANGED, 0, {"w.handleCaptureChanged()", "w.defaultProc(533)"}},
        {WM_SHOWWINDOW, 0, {"w.handleHide()", "w.defaultProc(24)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        log.clear();
        EXPECT_EQ(sendMessage(window->widget(), c.message, 0, 0), c.answer);
        EXPECT_EQ(calls(log, "w."), c.expected);
    }
}

// Two bars send the same kind of message to one window. The id of the bar named in lParam decides
// the path: with id 5 the scroll becomes a command and ends up at the form, without an id it goes
// to the window's default and no further.
TEST_F(Windows, AScrollBarWithAnIdScrollsAsACommandAndOneWithoutGoesToTheDefault)
{
    QWidget form;
    std::vector<WPARAM> commands;
    new MessageReceiver(form, [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_VSCROLL || message == WM_HSCROLL)
            commands.push_back(wParam);
        return 0;
    });
    BasicWindow formWindow;
    formWindow.attach(&form);
    RecordingWindow* window = childOf(formWindow, "w", QRect(0, 0, 100, 100));
    RecordingWindow* scrollBar = childOf(*window, "bar", QRect(0, 90, 100, 10));
    scrollBar->id = 5;
    RecordingWindow* withoutId = childOf(*window, "bare", QRect(90, 0, 10, 90));
    log.clear();
    // The low word 2 is the scroll code and the high word 40 the position; handleVertScroll
    // receives them apart, and the form later gets the same packed value back.
    sendMessage(window->widget(), WM_VSCROLL, makeWParam(2, 40), reinterpret_cast<LPARAM>(scrollBar->widget()));
    sendMessage(window->widget(), WM_HSCROLL, makeWParam(1, 0), reinterpret_cast<LPARAM>(withoutId->widget()));
    runEvents();
    // For the first bar the order is scroll handler, control scroll, command, and no default in
    // between. For the second, 276 is WM_HSCROLL reaching the default straight after its handler.
    EXPECT_EQ(calls(log, "w."), (Calls{"w.handleVertScroll(2,40)", "w.handleControlScroll(5)", "w.handleCommand(5)",
                                       "w.handleHorizScroll(1,0)", "w.defaultProc(276)"}));
    // The command's default posts the scroll message on to the form.
    EXPECT_EQ(commands, std::vector<WPARAM>{makeWParam(2, 40)});
}

// The first parent is a recording window and takes over both drag calls after the child has logged
// them. The second is a plain BasicWindow attached to a form, so the drop on its child ends there
// and leaves a single entry.
TEST_F(Windows, ATreeDragGoesOnToAParentThatIsACallbackWindow)
{
    auto window = topLevel("w");
    RecordingWindow* child = childOf(*window, "child", QRect(0, 0, 10, 10));
    QWidget form;
    BasicWindow formWindow;
    formWindow.attach(&form);
    RecordingWindow* underForm = childOf(formWindow, "under", QRect(0, 0, 10, 10));
    log.clear();
    child->handleTreeDragOver(nullptr, nullptr, nullptr);
    child->handleTreeDrop(nullptr, nullptr, nullptr);
    underForm->handleTreeDrop(nullptr, nullptr, nullptr);
    EXPECT_EQ(log, (Calls{"child.handleTreeDragOver()", "w.handleTreeDragOver()", "child.handleTreeDrop()",
                          "w.handleTreeDrop()", "under.handleTreeDrop()"}));
}

TEST_F(Windows, StylesAreMirroredIntoTheWindowAndReadFromIt)
{
    auto window = topLevel("w");
    EXPECT_TRUE(window->style() & WS_VISIBLE);
    // Clearing or setting bits after creation has to act on the live widget at once: dropping
    // WS_VISIBLE hides it, adding WS_DISABLED disables it.
    window->setStyle(window->style() & ~WS_VISIBLE);
    EXPECT_FALSE(window->widget()->isVisible());
    window->setStyle(window->style() | WS_VISIBLE | WS_DISABLED);
    EXPECT_TRUE(window->widget()->isVisible());
    EXPECT_FALSE(window->widget()->isEnabled());
    // Goes round the frond window on purpose. style() must then report the widget's real state and
    // not the bits set last.
    window->widget()->setEnabled(true);
    EXPECT_FALSE(window->style() & WS_DISABLED) << "read from the window";
    window->setCaption("Shown");
    EXPECT_EQ(window->widget()->windowTitle(), QStringLiteral("Shown"));
    EXPECT_EQ(window->getText(false), qor::STRING("Shown"));
    QWidget* made = window->widget();
    EXPECT_EQ(window->create(), psDO_DEFAULT) << "one window per object";
    EXPECT_EQ(window->widget(), made);
}

TEST_F(Windows, WithTheCommandsFlagOffCommandsAndNotificationsReachNoHandler)
{
    auto window = topLevel("w");
    // With the flag off, a control's click, a menu command and a selection change skip their
    // handlers and go to the default, logged as 273 twice for WM_COMMAND and 78 for WM_NOTIFY.
    window->commands = false;
    QLabel control;
    Notification notification{TVN_SELCHANGED, &control, 1, nullptr};
    log.clear();
    EXPECT_EQ(sendMessage(window->widget(), WM_COMMAND, makeWParam(3, BN_CLICKED), reinterpret_cast<LPARAM>(&control)),
              0);
    EXPECT_EQ(sendMessage(window->widget(), WM_COMMAND, makeWParam(3, 0), 0), 0);
    EXPECT_EQ(sendMessage(window->widget(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notification)), 0);
    runEvents();
    EXPECT_EQ(calls(log, "w."), (Calls{"w.defaultProc(273)", "w.defaultProc(273)", "w.defaultProc(78)"}));
}

TEST_F(Windows, OtherMessagesReachHandleMessageAndItsDefaultAnswers0)
{
    auto window = topLevel("w");
    log.clear();
    // WM_USER is 1024, so the message is logged as 1029. The negative lParam must come through
    // with its sign.
    EXPECT_EQ(sendMessage(window->widget(), WM_USER + 5, 6, -7), 0);
    EXPECT_EQ(calls(log, "w."), (Calls{"w.handleMessage(1029,6,-7)", "w.defaultProc(1029)"}));
}

TEST_F(Windows, ALayoutManagerArrangesTheChildrenAtEachResize)
{
    struct Arranged {
        std::vector<BasicWindow*> children;
        QSize size;
    };
    // The window takes the manager over by unique_ptr, so the test could not rely on reading
    // results out of it later. It writes into a list of the test instead, held by reference.
    struct Recording : LayoutManager {
        explicit Recording(std::vector<Arranged>& seen) : seen(seen) {}
        void arrange(const std::vector<BasicWindow*>& children, QSize clientSize) override
        {
            seen.push_back({children, clientSize});
        }
        std::vector<Arranged>& seen;
    };
    // Declared before the window, and so destroyed after it, because the manager that the window
    // owns refers to this list.
    std::vector<Arranged> seen;
    auto window = topLevel("w");
    RecordingWindow* child = childOf(*window, "child", QRect(0, 0, 20, 20));
    window->setLayoutManager(std::make_unique<Recording>(seen));
    window->widget()->resize(300, 120);
    runEvents();
    // One entry for both installing the manager and the resize: the change of size triggers the
    // arranging, once, with the new client size of 300 by 120.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].children, std::vector<BasicWindow*>{child});
    EXPECT_EQ(seen[0].size, QSize(300, 120));
    EXPECT_EQ(window->clientWidth(), 300);
    EXPECT_EQ(window->clientHeight(), 120);
}

// ---- Qt's input as messages ----

TEST_F(Windows, AControlClickGivesTheButtonWithItsKeysAndTheReleaseWithoutTheButton)
{
    auto window = topLevel("w");
    ASSERT_NO_FATAL_FAILURE(focus(window->widget()));
    log.clear();
    // The second number is the key state at the message. Left button 1 plus Control 8 gives 9 at
    // the press; at the release the button no longer counts and 8 remains. The right click with
    // Shift works the same way: 2 plus 4 is 6, then 4.
    QTest::mouseClick(window->widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(12, 34));
    EXPECT_EQ(calls(log, "handleLeftButton("),
              (Calls{"w.handleLeftButton(513,9,12,34)", "w.handleLeftButton(514,8,12,34)"}));
    // The flags follow the modifiers of the latest input message. They outlast the click, and the
    // next one, made with Shift, clears Control again.
    EXPECT_TRUE(window->controlDown());
    QTest::mouseClick(window->widget(), Qt::RightButton, Qt::ShiftModifier, QPoint(3, 4));
    EXPECT_EQ(calls(log, "handleRightButton("),
              (Calls{"w.handleRightButton(516,6,3,4)", "w.handleRightButton(517,4,3,4)"}));
    EXPECT_FALSE(window->controlDown());
    EXPECT_TRUE(window->shiftDown());
}

TEST_F(Windows, AButtonReleasedLeftOfTheWindowGivesANegativeX)
{
    auto window = topLevel("w");
    ASSERT_NO_FATAL_FAILURE(focus(window->widget()));
    log.clear();
    QTest::mousePress(window->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    // The release lies outside the window, as when a drag ends beyond its edge. Coordinates have
    // to be read as signed: -5 taken as an unsigned 16-bit value would come out as 65531.
    QTest::mouseRelease(window->widget(), Qt::LeftButton, Qt::NoModifier, QPoint(-5, -2));
    EXPECT_EQ(calls(log, "handleLeftButton("),
              (Calls{"w.handleLeftButton(513,1,5,6)", "w.handleLeftButton(514,0,-5,-2)"}));
}

TEST_F(Windows, KeysArriveAsVirtualKeysFollowedByOneCharacterPerCodePoint)
{
    struct Case {
        const char* name;
        std::function<void(QWidget*)> type;
        Calls expected; // handleKeyDown and handleCharacter
    };
    // Key and character are separate messages, and either can be missing. The a key gives both,
    // Delete and F5 give no character, and e acute has no virtual key and gives its character
    // alone.
    const Case cases[] = {
        {"a", [](QWidget* w) { QTest::keyClicks(w, QStringLiteral("a")); },
         {"w.handleKeyDown(65)", "w.handleCharacter(97)"}},
        {"e acute", [](QWidget* w) {
             QTest::sendKeyEvent(QTest::Click, w, Qt::Key_Eacute, QStringLiteral("\u00E9"), Qt::NoModifier);
         }, {"w.handleCharacter(233)"}},
        {"Delete", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Delete); }, {"w.handleKeyDown(46)"}},
        {"F5", [](QWidget* w) { QTest::keyClick(w, Qt::Key_F5); }, {"w.handleKeyDown(116)"}},
        {"a character beyond 16 bits",
         [](QWidget* w) {
             // The text holds two UTF-16 units, a surrogate pair, but must arrive as one
             // character: U+1F600 is 128512. Key code 0 has no virtual key, so no handleKeyDown
             // goes before it.
             QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(U"\U0001F600"));
             QApplication::sendEvent(w, &press);
         },
         {"w.handleCharacter(128512)"}},
    };
    auto window = topLevel("w");
    ASSERT_NO_FATAL_FAILURE(focus(window->widget()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.type(window->widget());
        // Key downs are collected first and characters appended after them, so this compares which
        // calls came and how often, not how the two kinds interleave.
        Calls typed = calls(log, "handleKeyDown(");
        const Calls characters = calls(log, "handleCharacter(");
        typed.insert(typed.end(), characters.begin(), characters.end());
        EXPECT_EQ(typed, c.expected);
    }
}

// Qt would normally use Tab to move the focus on. The second child is there to give it somewhere
// to go; without it the focus would stay for want of another widget.
TEST_F(Windows, TabReachesTheKeyHandlerAndTheFocusStays)
{
    auto window = topLevel("w");
    RecordingWindow* first = childOf(*window, "first", QRect(0, 0, 50, 50));
    childOf(*window, "second", QRect(60, 0, 50, 50));
    ASSERT_NO_FATAL_FAILURE(focus(first->widget()));
    log.clear();
    QTest::keyClick(first->widget(), Qt::Key_Tab);
    EXPECT_EQ(calls(log, "first.handleKeyDown("), Calls{"first.handleKeyDown(9)"});
    EXPECT_EQ(QApplication::focusWidget(), first->widget());
}

TEST_F(Windows, AltWithAKeyIsASystemKeyAndSetsTheAltFlag)
{
    QWidget form;
    form.resize(200, 200);
    std::vector<UINT> received;
    new MessageReceiver(form, [&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        // A character is recorded only when its lParam carries the Alt bit. The x typed later
        // without Alt therefore leaves no WM_CHAR in the list, while the one typed with Alt does.
        if (message != WM_CHAR || (lParam & KF_ALTDOWN_BIT))
            received.push_back(message);
        return 0;
    });
    BasicWindow formWindow;
    formWindow.attach(&form);
    RecordingWindow* child = childOf(formWindow, "child", QRect(0, 0, 50, 50));
    // Sent on, so that the form sees which message it was.
    child->answers["handleKeyDown"] = psSEND_TO_PARENT;
    child->answers["handleKeyUp"] = psSEND_TO_PARENT;
    child->answers["handleCharacter"] = psSEND_TO_PARENT;
    ASSERT_NO_FATAL_FAILURE(focus(child->widget()));
    QTest::keyPress(child->widget(), Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(child->altDown());
    QTest::keyRelease(child->widget(), Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(child->widget(), Qt::Key_X);
    EXPECT_FALSE(child->altDown());
    // QTest presses and releases Alt itself around the x.
    EXPECT_EQ(calls(log, "child.handleKeyDown("),
              (Calls{"child.handleKeyDown(18)", "child.handleKeyDown(88)", "child.handleKeyDown(88)"}));
    // In order: Alt down, X down, the character with its Alt bit, X up while Alt is still held,
    // then Alt up, which is a plain WM_KEYUP. The last two are the x pressed and released without
    // Alt.
    EXPECT_EQ(received, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_CHAR, WM_SYSKEYUP, WM_KEYUP, WM_KEYDOWN,
                                           WM_KEYUP}));
}

TEST_F(Windows, FocusShowHideAndF1ArriveAsTheirMessages)
{
    auto window = topLevel("w");
    RecordingWindow* child = childOf(*window, "child", QRect(0, 0, 50, 50));
    child->id = 31;
    ASSERT_NO_FATAL_FAILURE(focus(child->widget()));
    EXPECT_EQ(calls(log, "child.handleSetFocus("), Calls{"child.handleSetFocus()"});
    QTest::keyClick(child->widget(), Qt::Key_F1);
    // F1 becomes a help request that carries the child's id, 31, as its second value.
    EXPECT_EQ(calls(log, "child.handleHelp("), Calls{"child.handleHelp(1,31)"});
    child->widget()->hide();
    // Nothing moves the focus explicitly here; hiding the widget that has it is enough to send the
    // loss of focus.
    EXPECT_EQ(calls(log, "child.handleKillFocus("), Calls{"child.handleKillFocus()"});
    EXPECT_EQ(calls(log, "child.handleHide("), Calls{"child.handleHide()"});
    child->widget()->show();
    // Two entries because the log still holds the first showing, from the child's creation.
    EXPECT_EQ(calls(log, "child.handleShow("), (Calls{"child.handleShow()", "child.handleShow()"}));
}

TEST_F(Windows, TheWindowLosingTheMouseCaptureGetsWmCaptureChanged)
{
    auto first = topLevel("first");
    auto second = topLevel("second", QRect(300, 40, 100, 100));
    ASSERT_NO_FATAL_FAILURE(focus(first->widget()));
    log.clear();
    first->setCapture();
    EXPECT_EQ(QWidget::mouseGrabber(), first->widget());
    // Taking the capture while another window has it tells the loser, not the taker. The later
    // release by the second window counts as a loss as well, so it then gets its own entry.
    second->setCapture();
    EXPECT_EQ(calls(log, "handleCaptureChanged("), Calls{"first.handleCaptureChanged()"});
    second->releaseCapture();
    first->releaseCapture(); // holds none: nothing
    EXPECT_EQ(calls(log, "handleCaptureChanged("),
              (Calls{"first.handleCaptureChanged()", "second.handleCaptureChanged()"}));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST(VirtualKeys, QtKeysBecomeTheWindowsCodesAndKeysWithoutOneNone)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int vk;
    };
    // Letters give the upper-case code with or without Shift, and Backtab is Tab again. The keypad
    // modifier changes the result: Minus is 0x6D on the keypad and 0xBD on the main keys. Keys
    // without a Windows code, such as Exclam or Eacute, give 0.
    const Case cases[] = {
        {Qt::Key_A, {}, 0x41},          {Qt::Key_Z, Qt::ShiftModifier, 0x5A},
        {Qt::Key_0, {}, 0x30},          {Qt::Key_9, {}, 0x39},
        {Qt::Key_F1, {}, 0x70},         {Qt::Key_F12, {}, 0x7B},
        {Qt::Key_Tab, {}, 0x09},        {Qt::Key_Backtab, Qt::ShiftModifier, 0x09},
        {Qt::Key_Return, {}, 0x0D},     {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
        {Qt::Key_Escape, {}, 0x1B},     {Qt::Key_Space, {}, 0x20},
        {Qt::Key_Left, {}, 0x25},       {Qt::Key_Down, {}, 0x28},
        {Qt::Key_Delete, {}, 0x2E},     {Qt::Key_Insert, {}, 0x2D},
        {Qt::Key_Shift, {}, 0x10},      {Qt::Key_Control, {}, 0x11},
        {Qt::Key_Alt, {}, 0x12},        {Qt::Key_5, Qt::KeypadModifier, 0x65},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 0x6A}, {Qt::Key_Minus, Qt::KeypadModifier, 0x6D},
        {Qt::Key_Minus, {}, 0xBD},      {Qt::Key_Comma, {}, 0xBC},
        {Qt::Key_Eacute, {}, 0},        {Qt::Key_Exclam, Qt::ShiftModifier, 0},
        {Qt::Key_unknown, {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(virtualKey(c.key, c.modifiers), c.vk) << std::hex << c.key;
}

// ---- Failures of handlers ----

TEST_F(Windows, AFailureFromAPaintAKeyOrATimerShowsOneBoxAfterTheEvent)
{
    struct Case {
        const char* handler;
        std::function<void(RecordingWindow&)> cause; // returns once the event has
    };
    const Case cases[] = {
        {"handleRepaint",
         [](RecordingWindow& w) {
             w.invalidate();
             // invalidate alone would paint later from the loop. repaint() runs the paint before
             // it returns, so the failure falls inside this call and the test can check that no
             // box came with it.
             w.widget()->repaint();
         }},
        {"handleKeyDown", [](RecordingWindow& w) { QTest::keyClick(w.widget(), Qt::Key_B); }},
        {"handleTimer",
         [](RecordingWindow& w) {
             w.setTimer(1, 5);
             // Waits just until the window reports a failure to show, which is before the box
             // itself. The timer is then stopped, since a further tick would throw again and could
             // bring a second box.
             ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<WindowHost*>(w.widget())->showingFailure(); }));
             w.killTimer(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        boxes.clear();
        auto window = topLevel("w");
        ASSERT_NO_FATAL_FAILURE(focus(window->widget()));
        runEvents();
        // The recording window calls this with the name of the handler that is running, so the
        // throw comes out of that handler just as a failure in real code would.
        window->onCall = [&](const std::string& handler) {
            if (handler == c.handler)
                throw qor::LibraryException("boom");
        };
        c.cause(*window);
        EXPECT_TRUE(boxes.empty()) << "no box inside the event";
        runEvents();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption.toStdString(), "Error");
        EXPECT_EQ(boxes[0].text.toStdString(), "boom");
        EXPECT_EQ(boxes[0].icon, BoxIcon::error);
        EXPECT_EQ(boxes[0].buttons, buttonOk);
        // The window works on.
        window->onCall = nullptr;
        // With the hook gone, the next key must reach its handler as usual, and running the events
        // again must not repeat the old box.
        log.clear();
        QTest::keyClick(window->widget(), Qt::Key_C);
        EXPECT_EQ(calls(log, "handleKeyDown("), Calls{"w.handleKeyDown(67)"});
        runEvents();
        EXPECT_EQ(boxes.size(), 1u);
    }
}

// The box's handler runs its own event wait, as an open box would, so the timer and a repaint get
// their chance to come in while the first failure is still being shown. None of them may reach a
// handler.
TEST_F(Windows, TicksWhileTheBoxIsOpenReachNoHandlerAndPaintsOnlyCopy)
{
    auto window = topLevel("w");
    ASSERT_NO_FATAL_FAILURE(focus(window->widget()));
    int ticks = 0;
    window->onCall = [&](const std::string& handler) {
        if (handler == "handleTimer") {
            ++ticks;
            throw qor::LibraryException("boom");
        }
    };
    // Starts at -1 so that a box that never opened cannot pass for one during which nothing was
    // called.
    int ticksInBox = -1;
    int repaintsInBox = -1;
    const MessageBoxHandlerInstaller openForAWhile([&](const MessageBoxRequest& box) {
        boxes.push_back(box);
        const int ticksBefore = ticks;
        const std::size_t repaintsBefore = calls(log, "w.handleRepaint(").size();
        // Ten ticks of 10 ms and more while the box is open, and a repaint.
        window->invalidate();
        // At 10 ms a tick, about fifteen would fall due in this time.
        QTest::qWait(150);
        ticksInBox = ticks - ticksBefore;
        repaintsInBox = static_cast<int>(calls(log, "w.handleRepaint(").size() - repaintsBefore);
        // Stopped while the box is still open; otherwise the next tick after it closed would throw
        // again, and the counts of one tick and one box would not hold.
        window->killTimer(1);
        return mrOk;
    });
    window->setTimer(1, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }));
    runEvents();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(ticksInBox, 0);
    EXPECT_EQ(repaintsInBox, 0);
    // Once the box is closed the window repaints what waited.
    QTest::qWait(50);
    EXPECT_GE(calls(log, "w.handleRepaint(").size(), 1u);
}

TEST_F(Windows, WhatIsNoStandardExceptionShowsUnknownErrorAndTheSilentAbortNothing)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::vector<std::string> texts;
    };
    // A thrown value that is no std::exception has no text to show and gets a fixed one. A
    // standard exception shows its own text. SilentAbort ends the handler without a box, although
    // it carries a message.
    const Case cases[] = {
        {"int", [] { throw 7; }, {"Unknown error"}},
        {"std::exception", [] { throw std::runtime_error("plain"); }, {"plain"}},
        {"silent abort", [] { throw SilentAbort("Canceled"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        auto window = topLevel("w");
        ASSERT_NO_FATAL_FAILURE(focus(window->widget()));
        window->onCall = [&](const std::string& handler) {
            if (handler == "handleKeyDown")
                c.raise();
        };
        QTest::keyClick(window->widget(), Qt::Key_K);
        runEvents();
        std::vector<std::string> texts;
        for (const MessageBoxRequest& box : boxes) {
            texts.push_back(box.text.toStdString());
            EXPECT_EQ(box.caption.toStdString(), "Error");
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_TRUE(calls(log, "handleCharacter(").size() >= 1u) << "the character follows the failed key";
        // Cleared at the end of the round, so that the next case's check for a character cannot be
        // met by this one's.
        log.clear();
    }
}

// ---- Closing ----

TEST_F(Windows, CloseDestroysTheOwnedWindowsThenTheChildrenEachLastToFirstThenItself)
{
    auto window = topLevel("main");
    for (const char* name : {"owned1", "owned2"}) {
        // The window given as owner deletes it, but as create gets no parent it is a top-level
        // window and lands in ownedWindows, not among the children.
        auto* owned = new RecordingWindow(name, log, window.get());
        owned->setStyle(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        owned->create();
    }
    for (const char* name : {"child1", "child2", "child3"})
        childOf(*window, name, QRect(0, 0, 10, 10));
    log.clear();
    // The children were created from first to last and go from last to first, after the owned
    // windows. The close deletes them too, so pointers to them are dead once it returns.
    EXPECT_EQ(window->close(), psPROCESSED);
    EXPECT_EQ(calls(log, "handleDestroy("),
              (Calls{"owned2.handleDestroy()", "owned1.handleDestroy()", "child3.handleDestroy()",
                     "child2.handleDestroy()", "child1.handleDestroy()", "main.handleDestroy()"}));
    EXPECT_TRUE(window->ownedWindows().empty()) << "the closed windows are deleted";
    EXPECT_TRUE(window->childWindows().empty());
    EXPECT_FALSE(window->hasWindow());
    EXPECT_TRUE(window->isDestroyed());
    EXPECT_TRUE(window->closeAccepted());
}

TEST_F(Windows, AChildRefusingToCloseStopsTheClose)
{
    auto window = topLevel("main");
    for (const char* name : {"child1", "child2", "child3"})
        childOf(*window, name, QRect(0, 0, 10, 10));
    // Index 1 is child2. Closing starts from the end, so child3 is already gone when child2
    // refuses, child1 is never asked, and the main window stays with two children. What was closed
    // before the refusal is not brought back.
    static_cast<RecordingWindow*>(window->childWindows()[1])->answers["close"] = psDO_DEFAULT;
    log.clear();
    EXPECT_EQ(window->close(), psDO_DEFAULT);
    EXPECT_EQ(calls(log, "handleDestroy("), Calls{"child3.handleDestroy()"});
    EXPECT_EQ(calls(log, "close("), (Calls{"main.close()", "child3.close()", "child2.close()"}));
    EXPECT_TRUE(window->hasWindow());
    EXPECT_EQ(window->childWindows().size(), 2u);
}

TEST_F(Windows, AHandlerClosingItsOwnWindowReturnsAndTheObjectGoesAfterIt)
{
    auto window = topLevel("main");
    RecordingWindow* child = childOf(*window, "child", QRect(0, 0, 50, 50));
    ASSERT_NO_FATAL_FAILURE(focus(child->widget()));
    // The pointer is captured by value and used after close(), inside the child's own handler.
    // That holds only because the object's deletion waits until the handler nesting, 1 at this
    // point, has unwound.
    child->onCall = [&, child](const std::string& handler) {
        if (handler != "handleKeyDown")
            return;
        EXPECT_EQ(child->close(), psPROCESSED);
        // Still the object: it goes once its handler has returned.
        log.push_back("after close, depth " + std::to_string(child->nestingDepth()) + ", destroyed " +
                      std::to_string(child->destroyed()));
    };
    QTest::keyClick(child->widget(), Qt::Key_Q);
    EXPECT_EQ(calls(log, "after close"), Calls{"after close, depth 1, destroyed 1"});
    // The key's handler has returned by now, so the child is deleted and its pointer must not be
    // used below.
    EXPECT_TRUE(window->childWindows().empty());
    EXPECT_TRUE(window->ownedWindows().empty()) << "deleted by its owner";
    // A typed Q would bring its character after the key down, but that message has no window left
    // to go to.
    EXPECT_TRUE(calls(log, "child.handleCharacter(").empty()) << "no message after the window went";
    runEvents();
}

TEST_F(Windows, QueuedMessagesOfADestroyedWindowReachNoHandler)
{
    auto window = topLevel("w");
    window->postMessage(WM_USER, 1, 2);
    // A QPointer turns null by itself when the widget is deleted, which lets the test see the
    // deletion without touching freed memory.
    QPointer<QWidget> widget = window->widget();
    postMessage(widget, WM_USER + 1, 0, 0);
    window->close();
    log.clear();
    runEvents();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(widget.isNull()) << "the widget goes with its window";
    EXPECT_EQ(window->close(), psPROCESSED) << "closing again finds nothing to do";
}

TEST_F(Windows, TheEndOfTheSessionClosesEachTopLevelWindow)
{
    auto first = topLevel("first");
    auto second = topLevel("second");
    childOf(*first, "child", QRect(0, 0, 10, 10));
    // One of the two windows refuses. The end of the session must still ask the other, close it,
    // and leave the refusing one open.
    second->answers["handleClose"] = psDO_DEFAULT;
    log.clear();
    endSession();
    EXPECT_EQ(calls(log, "handleClose(").size(), 2u);
    // The child of a top-level window is not asked for itself; it goes with its parent.
    EXPECT_EQ(calls(log, "child.handleClose(").size(), 0u);
    EXPECT_TRUE(first->isDestroyed());
    EXPECT_TRUE(second->hasWindow());
    EXPECT_EQ(sendMessage(second->widget(), WM_ENDSESSION, 0, 0), 0);
    EXPECT_EQ(calls(log, "second.handleMessage("), Calls{"second.handleMessage(22,0,0)"});
}

// ---- Timers, drops, the status bar, children ----

TEST_F(Windows, TimerOneReachesHandleTimerAndOtherTimersNot)
{
    auto window = topLevel("w");
    EXPECT_TRUE(window->setTimer(1, 5));
    EXPECT_TRUE(window->timer1Running());
    EXPECT_TRUE(window->setTimer(4, 5));
    // Both timers tick every 5 ms, but the entries counted come from timer 1 alone, as the check
    // after killTimer shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls(log, "handleTimer(").size() >= 3; }));
    EXPECT_TRUE(window->killTimer(1));
    EXPECT_FALSE(window->timer1Running());
    const std::size_t ticks = calls(log, "handleTimer(").size();
    // Timer 4 keeps running during this wait and would tick about six times, so an unchanged count
    // proves that it does not reach handleTimer.
    QTest::qWait(30);
    EXPECT_EQ(calls(log, "handleTimer(").size(), ticks);
    EXPECT_TRUE(calls(log, "handleMessage(275").empty()) << "WM_TIMER 4 reaches no handler";
    RecordingWindow notCreated("n", log);
    // A timer needs a window to belong to, so setTimer answers false before create.
    EXPECT_FALSE(notCreated.setTimer(1, 5));
}

TEST_F(Windows, DroppedLocalFilesArriveOneByOneWithTheirIndexAndTheCount)
{
    struct Case {
        const char* name;
        std::vector<QUrl> urls;
        bool accepting;
        Calls expected;
    };
    // Index and count refer to the whole dropped list, not to the files delivered. With a web
    // address in second place the indexes run 1, 3, 4 and the count stays 4.
    const Case cases[] = {
        {"three files",
         {QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b"), QUrl::fromLocalFile("/tmp/c d")},
         true,
         {"w.handleDropFile(/tmp/a.txt,1,3)", "w.handleDropFile(/tmp/b,2,3)", "w.handleDropFile(/tmp/c d,3,3)"}},
        {"a web address among four",
         {QUrl::fromLocalFile("/tmp/a"), QUrl("https://example.org/x"), QUrl::fromLocalFile("/tmp/\u00E9"),
          QUrl::fromLocalFile("/tmp/d")},
         true,
         {"w.handleDropFile(/tmp/a,1,4)", "w.handleDropFile(/tmp/\u00E9,3,4)", "w.handleDropFile(/tmp/d,4,4)"}},
        {"without accepting files", {QUrl::fromLocalFile("/tmp/a")}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = topLevel("w");
        // The extended style decides whether Qt offers drops to the widget at all, which the next
        // check reads back from acceptDrops.
        window->setExStyle(c.accepting ? WS_EX_ACCEPTFILES : 0);
        EXPECT_EQ(window->widget()->acceptDrops(), c.accepting);
        log.clear();
        QMimeData data;
        data.setUrls(QList<QUrl>(c.urls.begin(), c.urls.end()));
        // As a drag ends: the drop goes to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->widget(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepting);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->widget(), &drop);
        EXPECT_EQ(calls(log, "handleDropFile("), c.expected);
    }
}

TEST_F(Windows, TheStatusBarSitsAlongTheBottomEdge20High)
{
    auto window = topLevel("w", QRect(0, 0, 300, 200));
    auto bar = std::make_unique<RecordingWindow>("bar", log);
    bar->setStyle(WS_CHILD | WS_VISIBLE);
    ASSERT_EQ(bar->create(window.get()), psPROCESSED);
    // Taken before the move below, after which bar is empty and the window owns the status bar.
    QWidget* barWidget = bar->widget();
    window->setStatusBar(std::move(bar));
    for (const QSize size : {QSize(320, 210), QSize(420, 90)}) {
        window->widget()->resize(size);
        runEvents();
        // For 320 by 210 the bar begins at 210 - 20 = 190, and for 420 by 90 at 70, always over
        // the full width. Both sizes differ from the starting one, so a resize really happens.
        EXPECT_EQ(barWidget->geometry(), QRect(0, size.height() - 20, size.width(), 20)) << size.width();
    }
}

TEST_F(Windows, FindChildAtTakesTheSmallestContainingChildAndGoesOnInsideIt)
{
    auto window = topLevel("w", QRect(0, 0, 300, 300));
    RecordingWindow* large = childOf(*window, "large", QRect(10, 10, 100, 100));
    RecordingWindow* small = childOf(*window, "small", QRect(20, 20, 50, 50));
    RecordingWindow* inner = childOf(*small, "inner", QRect(5, 5, 10, 10));
    RecordingWindow* beside = childOf(*window, "beside", QRect(200, 10, 40, 40));
    struct Case {
        QPoint point;
        BasicWindow* expected;
    };
    // The right and bottom edges are inclusive: large spans 10 to 110, so 110 hits and 111 misses.
    // At (60, 60) both large and small contain the point and the smaller wins. Inner sits at 20 +
    // 5 = 25 in the window's coordinates, so (27, 27) and its border point (35, 35) find it.
    const Case cases[] = {
        {{12, 12}, large},     {{110, 110}, large}, // the right and bottom border count
        {{60, 60}, small},     {{27, 27}, inner},   {{35, 35}, inner},
        {{200, 10}, beside},   {{150, 150}, nullptr}, {{111, 50}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window->findChildAt(c.point), c.expected) << c.point.x() << "," << c.point.y();
    // The search by handle goes down through nested children and includes the window it starts
    // from; a widget of nobody's gives null.
    EXPECT_EQ(window->findChildByHandle(inner->widget()), inner);
    EXPECT_EQ(window->findChildByHandle(window->widget()), window.get());
    QLabel stranger;
    EXPECT_EQ(window->findChildByHandle(&stranger), nullptr);
}

// ---- The surface ----

TEST_F(Windows, ADrawDevicePaintsAtOnceWithoutAWmPaint)
{
    auto window = topLevel("w");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    runEvents();
    const QImage before = window->widget()->grab().toImage();
    // Counted after the first grab. The comparison at the end therefore also shows that neither
    // drawing through the device nor the later grabs called handleRepaint.
    const std::size_t paints = calls(log, "handleRepaint(").size();
    auto invertLine = [&] {
        // The device lives only inside the lambda, so it is finished before the events run and the
        // picture is taken.
        DrawDevice device(*window);
        // Inverting is its own undo: drawing the same line twice gives back the first pixels,
        // whatever colour lay beneath. The last comparison relies on that.
        device.setROP2(R2_NOT);
        device.moveTo(0, 10);
        device.lineTo(100, 10);
    };
    invertLine();
    runEvents();
    const QImage inverted = window->widget()->grab().toImage();
    EXPECT_NE(inverted, before) << "the line shows";
    EXPECT_NE(inverted.pixel(50, 10), before.pixel(50, 10));
    invertLine();
    runEvents();
    EXPECT_EQ(window->widget()->grab().toImage(), before) << "inverted twice, the line is gone";
    EXPECT_EQ(calls(log, "handleRepaint(").size(), paints);
}

TEST_F(Windows, InvalidateRepaintsTheRectangleOnceAndTheSameAreaInTheParent)
{
    auto window = topLevel("parent", QRect(0, 0, 200, 200));
    RecordingWindow* child = childOf(*window, "child", QRect(20, 30, 100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    runEvents();
    log.clear();
    // The child sits at (20, 30) in its parent, so its rectangle at (5, 6) is (25, 36) there, with
    // the size unchanged.
    child->invalidate(QRect(5, 6, 10, 12), false);
    runEvents();
    Calls repaints = calls(log, "handleRepaint(");
    // Which of the two windows paints first is not part of the check.
    std::sort(repaints.begin(), repaints.end());
    EXPECT_EQ(repaints, (Calls{"child.handleRepaint(5,6,10,12)", "parent.handleRepaint(25,36,10,12)"}));
    EXPECT_TRUE(calls(log, "handleEraseBackground(").empty()) << "not asked to erase";
    log.clear();
    runEvents();
    EXPECT_TRUE(calls(log, "handleRepaint(").empty()) << "the region is repainted once";

    // A repaint draws inside its region only.
    child->onRepaint = [](RepaintDevice& device) {
        device.createSolidBrush(rgb(255, 0, 0));
        // Fills far more than was invalidated. Only the 5 by 5 area at (10, 10) may turn red, so
        // the pixel at (12, 12) changes and the one at (30, 30) does not.
        device.fillRect(QRect(0, 0, 100, 100), device.brush());
    };
    child->invalidate(QRect(10, 10, 5, 5), true);
    runEvents();
    const QImage shown = child->widget()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(12, 12)), QColor(Qt::red));
    EXPECT_NE(QColor(shown.pixel(30, 30)), QColor(Qt::red));
    EXPECT_EQ(calls(log, "child.handleEraseBackground("), Calls{"child.handleEraseBackground(10,10,5,5)"});
}

TEST_F(Windows, TheBackgroundBrushFillsTheClientAreaElseThePalettesBase)
{
    auto window = topLevel("w", QRect(0, 0, 60, 40));
    window->background.createSolid(rgb(0, 0, 255));
    window->invalidate();
    runEvents();
    EXPECT_EQ(QColor(window->widget()->grab().toImage().pixel(30, 20)), QColor(Qt::blue));
    // Without a brush of its own the window falls back on the palette's base colour at the next
    // repaint.
    window->background.release();
    window->invalidate();
    runEvents();
    EXPECT_EQ(QColor(window->widget()->grab().toImage().pixel(30, 20)),
              window->widget()->palette().color(QPalette::Base));
}

// ---- Fonts ----

TEST_F(Windows, GetWindowFontWithAnOwnerWithoutAWindowAnswersTrueAndKeepsTheHandle)
{
    RecordingWindow notCreated("n", log);
    Font font;
    font.ownerWindow = &notCreated;
    font.logFont().height = -13;
    font.create();
    const QFont made = font.handle();
    // True here means that there was no window to take a font from; the font keeps its handle and
    // state. With a window the answer is false and the state becomes fromWindow.
    EXPECT_TRUE(font.getWindowFont());
    // isCopyOf holds only for fonts sharing the same data, so an equal font built anew would fail.
    EXPECT_TRUE(font.handle().isCopyOf(made));
    EXPECT_EQ(font.state(), HandleState::created);

    // With a window, the window's font.
    auto window = topLevel("w");
    Font taken;
    taken.ownerWindow = window.get();
    EXPECT_FALSE(taken.getWindowFont());
    EXPECT_EQ(taken.state(), HandleState::fromWindow);
    EXPECT_EQ(taken.handle(), window->font.handle());
}

TEST_F(Windows, AFontTakenFromTheParentLeavesTheParentsFontIntactWhenItGoes)
{
    auto window = topLevel("parent");
    window->font.logFont().height = -21;
    window->font.logFont().setFaceName("DejaVu Sans");
    window->font.create();
    const QFont parentFont = window->font.handle();
    RecordingWindow* child = childOf(*window, "child", QRect(0, 0, 40, 40));
    EXPECT_NE(child->font.handle(), parentFont) << "a new window has the application's font";
    child->font.useParentFont();
    EXPECT_EQ(child->font.state(), HandleState::fromWindow);
    EXPECT_EQ(child->font.handle(), parentFont);
    EXPECT_EQ(child->font.logFont().height, -21);
    window->removeChild(child, false);
    EXPECT_TRUE(window->font.hasHandle());
    EXPECT_EQ(window->font.state(), HandleState::created);
    // The child merely borrowed the handle. Its going must not release or replace the parent's, so
    // the same shared font is expected, still in the created state.
    EXPECT_TRUE(window->font.handle().isCopyOf(parentFont));
}

// A font that reads its window's font again and again, as a layout's device does at
// every change of font, describes each handle the window has then, as a font reading it
// for the first time does: also when the window goes back to an earlier font.
TEST_F(Windows, AFontTakingItsWindowsFontAgainDescribesTheWindowsFontOfThen)
{
    auto window = topLevel("w");
    struct Face {
        int height, weight;
        bool italic;
        const char* name;
    };
    // The first steps change one attribute at a time: height, weight, then italic. The fifth face
    // changes all of them and the name, and the last goes back to the first, which catches a
    // reader that keeps an old description.
    const Face faces[] = {{-13, frond::FW_NORMAL, false, "DejaVu Sans"}, {-21, frond::FW_NORMAL, false, "DejaVu Sans"},
                          {-21, frond::FW_BOLD, false, "DejaVu Sans"},   {-21, frond::FW_BOLD, true, "DejaVu Sans"},
                          {-17, frond::FW_NORMAL, false, "DejaVu Serif"}, {-13, frond::FW_NORMAL, false, "DejaVu Sans"}};
    Font reader;
    reader.ownerWindow = window.get();
    for (const Face& face : faces) {
        window->font.logFont().height = face.height;
        window->font.logFont().weight = face.weight;
        window->font.logFont().italic = face.italic;
        window->font.logFont().setFaceName(face.name);
        window->font.create();
        // The second pass reads a font that has not changed since, where the reader must give the
        // same description as after a change.
        for (int again = 0; again < 2; ++again) {
            EXPECT_FALSE(reader.getWindowFont());
            // Has never read a font before, so it serves as the standard for the long-lived
            // reader.
            Font fresh;
            fresh.ownerWindow = window.get();
            EXPECT_FALSE(fresh.getWindowFont());
            const frond::LogFont& got = reader.logFont();
            const frond::LogFont& want = fresh.logFont();
            EXPECT_EQ(got.height, face.height) << face.name << face.height;
            EXPECT_EQ(got.height, want.height);
            EXPECT_EQ(got.weight, want.weight) << face.weight;
            EXPECT_EQ(got.italic, want.italic) << face.italic;
            EXPECT_STREQ(got.faceName().getText(), want.faceName().getText());
            EXPECT_TRUE(reader.handle().isCopyOf(window->font.handle()));
        }
    }
    EXPECT_NE(reader.logFont().weight, frond::FW_BOLD);
}

TEST_F(Windows, WmSetFontReachesOnlyChildrenWithoutAFontOfTheirOwn)
{
    auto window = topLevel("parent");
    childOf(*window, "own", QRect(0, 0, 10, 10));
    RecordingWindow* without = childOf(*window, "without", QRect(0, 0, 10, 10));
    // Replaces the font the child received at creation, which counts as its own, with an empty
    // one. The assignment also resets the owner, so that is set again on the next line.
    without->font = Font();
    without->font.ownerWindow = without;
    log.clear();
    QFont sent(QStringLiteral("DejaVu Sans"));
    window->setFontMessage(sent, true);
    EXPECT_EQ(calls(log, "setFontMessage("), (Calls{"parent.setFontMessage(DejaVu Sans)",
                                                   "without.setFontMessage(DejaVu Sans)"}));
    // A font made for a window is applied to it and handed on.
    log.clear();
    window->font.logFont().height = -15;
    window->font.create();
    EXPECT_EQ(calls(log, "without.setFontMessage(").size(), 1u);
    EXPECT_EQ(calls(log, "own.setFontMessage(").size(), 0u);
}

TEST_F(Windows, AutoSizeMeasuresTheCaptionPlusTheMargins)
{
    // Built by hand and not with topLevel, as the margins and the caption have to be in place
    // before create measures them.
    auto window = std::make_unique<RecordingWindow>("w", log);
    window->setStyle(WS_OVERLAPPEDWINDOW);
    window->setCaption("Caption text");
    window->marginX = 10;
    window->marginY = 4;
    // A width of 0 asks for automatic width; the height of 50 is given and stays, so marginY does
    // not come into play.
    window->setBounds(0, 0, 0, 50);
    ASSERT_EQ(window->create(), psPROCESSED);
    EXPECT_TRUE(window->autoWidth);
    EXPECT_FALSE(window->autoHeight);
    DrawDevice device(*window);
    Font measuring = window->font;
    measuring.ownerWindow = nullptr;
    device.setFont(measuring);
    // The 12 is the number of characters in the text. The margin is added once to the measured
    // width, not once per side, as the comparison with textWidth + 10 shows.
    const int textWidth = device.getTextExtent("Caption text", 12).width();
    EXPECT_GT(textWidth, 0);
    EXPECT_EQ(window->width(), textWidth + 10);
    EXPECT_EQ(window->widget()->width(), textWidth + 10);
    EXPECT_EQ(window->height(), 50);
}

// ---- The message loop ----

TEST_F(Windows, TheMessageLoopEndsOnTheStopFlag)
{
    auto window = topLevel("w");
    QTimer::singleShot(20, [&] { window->setStopFlag(true); });
    QElapsedTimer clock;
    clock.start();
    window->messageLoop();
    EXPECT_TRUE(window->stopFlag());
    // A generous limit that tells an ended loop from a stuck one without depending on the
    // machine's speed.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(window->nestingDepth(), 0);
    // Set before it starts, the loop does not run.
    clock.restart();
    // The flag is still set from the first run and is not reset by starting a loop, so this call
    // returns at once.
    window->messageLoop();
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(Windows, TheStopFlagEndsANestedLoopAndTheOneAroundIt)
{
    auto window = topLevel("w");
    std::vector<std::string> returned;
    // Fires inside the outer loop and starts a second one from there. The flag, set once 20 ms
    // later, ends the inner loop first and then the outer, which gives the order of the two
    // entries.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(20, [&] { window->setStopFlag(true); });
        window->messageLoop();
        returned.push_back("inner");
    });
    window->messageLoop();
    returned.push_back("outer");
    EXPECT_EQ(returned, (std::vector<std::string>{"inner", "outer"}));
}

TEST_F(Windows, TheMessageLoopEndsWhenTheApplicationQuits)
{
    auto window = topLevel("w");
    bool ended = false;
    // Should the quit fail to end the loop, this would stop it after ten seconds by the flag, and
    // ended would then stay false instead of the test hanging.
    QTimer stopAnyway; // ends the loop should the quit not
    stopAnyway.setSingleShot(true);
    QObject::connect(&stopAnyway, &QTimer::timeout, [&] { window->setStopFlag(true); });
    // Queued so that it starts once exec() below is running, which nests the window's loop inside
    // the application's.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
            stopAnyway.start(10000);
            window->messageLoop();
            // True only if the loop ended while the flag was unset, that is, through the quit.
            ended = !window->stopFlag();
        },
        Qt::QueuedConnection);
    // The application's own loop, so that the quit leaves the next test's loops alone.
    QCoreApplication::exec();
    EXPECT_TRUE(ended);
}

} // namespace
