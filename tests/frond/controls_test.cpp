// The controls on Qt widgets, offscreen, in a parent window that records its handlers
// (tests/frond/support/recording_window.h): creation with ids, tips, measured sides
// and fonts, closing, the popup menu of a subclassed control, and the control classes
// without a widget of their own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "../qor/support.h"
#include "frond/application_object.h"
#include "frond/controls.h"
#include "tests/frond/support/recording_window.h"
#include "tests/frond/support/shown_window_test.h"

namespace {

using namespace frond;
using frond_test::Log;
using frond_test::RecordingWindow;
using frond_test::runEvents;

class Controls : public frond_test::ShownWindowTest {
protected:
    // The name p prefixes the parent's entries in the shared log, such as p.handleCommand(17),
    // which the tests search for.
    Controls() : ShownWindowTest("p", QRect(40, 40, 300, 200)) {}

    RecordingWindow& parent = window;
};

TEST_F(Controls, ALabelIsAStaticTextInItsParent)
{
    Label label;
    label.setCaption("Name:");
    label.setBounds(10, 20, 80, 16);
    ASSERT_EQ(label.create(&parent), psPROCESSED);
    auto* widget = qobject_cast<QLabel*>(label.handle());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), parent.handle());
    EXPECT_EQ(widget->text().toStdString(), "Name:");
    EXPECT_EQ(widget->geometry(), QRect(10, 20, 80, 16));
    EXPECT_EQ(std::string(label.getWindowClassName().getText()), "STATIC");
    EXPECT_EQ(parent.childWindows(), (std::vector<BasicWindow*>{&label}));
    // A control that already has its widget refuses a second create and must not enter the
    // parent's list twice.
    EXPECT_EQ(label.create(&parent), psDO_DEFAULT) << "one widget per control";
    EXPECT_EQ(parent.childWindows().size(), 1u);
    label.setCaption("Other");
    EXPECT_EQ(widget->text().toStdString(), "Other");
    EXPECT_EQ(std::string(label.getText(false).getText()), "Other");
}

TEST_F(Controls, WithoutAParentWindowNothingIsMade)
{
    // Not created, so it has no widget that could hold a child; create refuses it like a null
    // parent.
    RecordingWindow unmade("u", log);
    Label label;
    EXPECT_EQ(label.create(nullptr), psDO_DEFAULT);
    EXPECT_EQ(label.create(&unmade), psDO_DEFAULT);
    EXPECT_FALSE(label.hasWindow());
}

TEST_F(Controls, AWidthOfZeroIsTheCaptionsWidthPlusTheMargin)
{
    Label label;
    label.setCaption("A longer caption");
    label.marginX = 6;
    // Only the side given as 0 is measured: the width comes from the caption, the height stays 30,
    // and autoWidth alone is set.
    label.setBounds(0, 0, 0, 30);
    ASSERT_EQ(label.create(&parent), psPROCESSED);
    // Rounded up, so that the whole text fits.
    const int text =
        static_cast<int>(std::ceil(QFontMetricsF(label.handle()->font()).horizontalAdvance("A longer caption")));
    // The margin is added once to the rounded width, not once per side: a text of 100.3 pixels
    // gives 101 + 6 = 107.
    EXPECT_EQ(label.width(), text + 6);
    EXPECT_EQ(label.handle()->width(), text + 6);
    EXPECT_EQ(label.handle()->height(), 30);
    EXPECT_TRUE(label.autoWidth);
    EXPECT_FALSE(label.autoHeight);
}

TEST_F(Controls, AnEmptyTipTextComesFromTheApplicationsStrings)
{
    // The lookup happens in create, by the control's id, and only for an empty tip: id 5 without a
    // tip gets the string, while a tip given beforehand stays.
    const struct {
        int id;
        const char* tip; // given before create
        const char* after;
    } cases[] = {
        {5, "", "Five's tip"},
        {5, "own", "own"},
        {6, "", ""},   // no such string
        {-1, "", ""},  // no id: not looked up
    };
    for (const auto& row : cases) {
        Label label;
        label.id = row.id;
        label.tipText = row.tip;
        label.setBounds(0, 0, 10, 10);
        ASSERT_EQ(label.create(&parent), psPROCESSED);
        EXPECT_EQ(std::string(label.tipText.getText()), row.after) << row.id << " " << row.tip;
    }
}

TEST_F(Controls, AControlWithoutAFontTakesItsParents)
{
    // A negative height gives the character size in pixels, so -23 becomes a pixel size of 23.
    parent.font.logFont().height = -23;
    ASSERT_TRUE(parent.font.create());
    Label inherits;
    inherits.setBounds(0, 0, 10, 10);
    ASSERT_EQ(inherits.create(&parent), psPROCESSED);
    EXPECT_EQ(inherits.handle()->font().pixelSize(), 23);
    EXPECT_TRUE(inherits.font.hasHandle());

    Label own;
    own.font.logFont().height = -11;
    // A font handle made before the control's create counts as the control's own, so the parent's
    // 23 pixels do not replace it.
    ASSERT_TRUE(own.font.create());
    own.setBounds(0, 0, 10, 10);
    ASSERT_EQ(own.create(&parent), psPROCESSED);
    EXPECT_EQ(own.handle()->font().pixelSize(), 11);
}

TEST_F(Controls, ClosingAControlItsParentDoesNotOwnKeepsTheObject)
{
    Label label;
    label.setBounds(0, 0, 10, 10);
    ASSERT_EQ(label.create(&parent), psPROCESSED);
    // QPointer turns null by itself when the widget is destroyed. Events run before the check, so
    // a deletion put off to the event loop counts too.
    const QPointer<QWidget> widget = label.handle();
    EXPECT_EQ(label.close(), psPROCESSED);
    runEvents();
    EXPECT_TRUE(widget.isNull());
    EXPECT_FALSE(label.hasWindow());
    EXPECT_TRUE(parent.childWindows().empty());
    EXPECT_EQ(label.close(), psPROCESSED) << "without a window";
}

TEST_F(Controls, ClosingAControlItsParentOwnsDeletesIt)
{
    // An owned control: deleted by its parent's removeChild.
    struct Watched : Label {
        // Naming an owner in the constructor is what makes the parent responsible for the object.
        // The flag refers to a local of the test, because the object cannot be asked once it is
        // gone.
        Watched(BasicWindow* owner, bool& gone) : Label(owner), gone(gone) {}
        ~Watched() override { gone = true; }
        bool& gone;
    };
    bool gone = false;
    auto* label = new Watched(&parent, gone);
    label->setBounds(0, 0, 10, 10);
    ASSERT_EQ(label->create(&parent), psPROCESSED);
    // Deletes label during the call; the pointer must not be used after this line.
    EXPECT_EQ(label->close(), psPROCESSED);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(parent.childWindows().empty());
    EXPECT_TRUE(parent.ownedWindows().empty());
}

// The control classes without a widget of their own: creating one fails, and the
// object stays usable without a window among its parent's children.
using MakeControl = std::function<ControlWindow*(BasicWindow* owner)>;
template <class Control>
MakeControl maker()
{
    // With an owner the new object belongs to that window; with null the caller has to delete it.
    return [](BasicWindow* owner) { return new Control(owner); };
}

const std::vector<std::pair<const char*, MakeControl>> widgetlessControls = {
    {"EDIT", maker<EDIT>()},
    {"EditControl", maker<EditControl>()},
    {"MemoControl", maker<MemoControl>()},
    {"Button", maker<Button>()},
    {"PushButton", maker<PushButton>()},
    {"CheckBox", maker<CheckBox>()},
    {"RadioButton", maker<RadioButton>()},
    {"GroupBox", maker<GroupBox>()},
    {"ComboBox", maker<ComboBox>()},
    {"ListBox", maker<ListBox>()},
    {"ScrollBar", maker<ScrollBar>()},
    {"UpDownButton", maker<UpDownButton>()},
    {"TrackBar", maker<TrackBar>()},
    {"DateTimePicker", maker<DateTimePicker>()},
};

TEST_F(Controls, AControlWithoutAWidgetIsMadeWithoutAWindow)
{
    for (const auto& [name, make] : widgetlessControls) {
        // The null owner leaves the unique_ptr in sole charge, so the reset at the end of the
        // round is what deletes the control.
        std::unique_ptr<ControlWindow> control(make(nullptr));
        control->id = 5; // a string exists: it is not looked up without a window
        control->setCaption("text");
        control->setBounds(0, 0, 0, 0); // would be measured on a widget
        // Asks for subclassing ahead of the window. Since create makes no window, the request is
        // not carried out and subclassed() stays false.
        control->subclass();
        EXPECT_EQ(control->create(&parent), psDO_DEFAULT) << name;
        EXPECT_FALSE(control->hasWindow()) << name;
        EXPECT_FALSE(control->subclassed()) << name;
        EXPECT_EQ(std::string(control->tipText.getText()), "") << name;
        EXPECT_EQ(std::string(control->getWindowClassName().getText()), "") << name;
        // Although create fails, the control is listed as a child. It has to leave that list when
        // destroyed, or the parent would keep a dangling pointer.
        EXPECT_EQ(parent.childWindows(), (std::vector<BasicWindow*>{control.get()})) << name;
        EXPECT_EQ(parent.findChildAt(QPoint(0, 0)), nullptr) << name;
        EXPECT_TRUE(parent.canClose()) << name;
        EXPECT_EQ(control->close(), psPROCESSED) << name;
        control.reset();
        EXPECT_TRUE(parent.childWindows().empty()) << name;
    }
}

TEST_F(Controls, AButtonsPictureGoesWithTheButton)
{
    // QImage shares its pixels between copies, and isDetached() is true only while no other copy
    // holds them. The local image thus shows from outside whether the button's bitmap still
    // exists: false while the button holds it, true once the bitmap has gone.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const auto& [name, make] : widgetlessControls) {
        // The two ways a button can go: deleted directly, or deleted by the window that owns it.
        // Each round makes its own window, because the second way destroys it.
        for (const bool withItsWindow : {false, true}) {
            auto window = std::make_unique<RecordingWindow>("w", log);
            window->setStyle(WS_OVERLAPPEDWINDOW);
            ASSERT_EQ(window->create(), psPROCESSED);
            ControlWindow* control = make(window.get());
            // Picks Button and the classes derived from it; the others are deleted at once and
            // skipped, while their window still exists.
            auto* button = dynamic_cast<Button*>(control);
            if (!button) {
                delete control;
                continue;
            }
            EXPECT_EQ(button->create(window.get()), psDO_DEFAULT) << name;
            button->bitmap.create(picture);
            EXPECT_FALSE(picture.isDetached()) << name << ": the picture is shared";
            if (withItsWindow) {
                // Closing the window keeps its windowless control; deleting it deletes it.
                EXPECT_EQ(window->close(), psPROCESSED) << name;
                runEvents();
                EXPECT_EQ(window->ownedWindows(), (std::vector<BasicWindow*>{button})) << name;
                EXPECT_FALSE(picture.isDetached()) << name;
                // Destroys the button too, so button and control dangle from here on; only the
                // picture is looked at afterwards.
                window.reset();
            } else {
                delete button;
                EXPECT_TRUE(window->ownedWindows().empty()) << name;
                EXPECT_TRUE(window->childWindows().empty()) << name;
            }
            EXPECT_TRUE(picture.isDetached()) << name << (withItsWindow ? " with its window" : "");
        }
    }
}

// Closes the popup menu once it shows: with Escape, or by choosing its entry.
void answerPopup(bool choose)
{
    // Queued before the click, the call runs from the event loop while the menu shows. It cannot
    // wait until after the click, when the code that opened the menu may still be waiting for an
    // answer.
    QTimer::singleShot(0, [choose] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        if (choose) {
            // Return triggers the active entry, so one has to be made active first.
            menu->setActiveAction(menu->actions().front());
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
}

TEST_F(Controls, ARightClickOnASubclassedControlOpensItsPopupMenu)
{
    // A menu closed without a choice reports command 0, a chosen entry the id it was added with,
    // here 17.
    const struct {
        bool choose;
        const char* command;
    } cases[] = {{false, "p.handleCommand(0)"}, {true, "p.handleCommand(17)"}};
    for (const auto& row : cases) {
        Label label;
        label.setCaption("menu");
        label.setBounds(10, 10, 80, 20);
        label.popupMenu = std::make_unique<Menu>();
        label.popupMenu->addItem("Seventeen", 17);
        label.subclass(); // before the window: carried out by create
        ASSERT_EQ(label.create(&parent), psPROCESSED);
        EXPECT_TRUE(label.subclassed());
        log.clear();
        answerPopup(row.choose);
        QTest::mouseClick(label.handle(), Qt::RightButton, {}, QPoint(5, 5));
        runEvents();
        EXPECT_EQ(RecordingWindow::calls(log, "p.handleCommand("), (std::vector<std::string>{row.command}))
            << row.choose;
        label.close();
    }
}

TEST_F(Controls, ARightClickWithoutSubclassingOpensNoMenu)
{
    Label label;
    label.setBounds(10, 10, 80, 20);
    // The menu alone is not enough: without subclass() the right click must neither show it nor
    // send a command.
    label.popupMenu = std::make_unique<Menu>();
    label.popupMenu->addItem("Seventeen", 17);
    ASSERT_EQ(label.create(&parent), psPROCESSED);
    log.clear();
    QTest::mouseClick(label.handle(), Qt::RightButton, {}, QPoint(5, 5));
    runEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(RecordingWindow::calls(log, "p.handleCommand(").empty());
}

// A parent that records the drag's calls with the nodes' texts.
class DragParent : public RecordingWindow {
public:
    using RecordingWindow::RecordingWindow;
    std::vector<std::string> drags;
    void handleTreeDragOver(TreeView* tree, TreeNode* dragged, TreeNode* under) override
    {
        drags.push_back(describe("over", tree, dragged, under));
    }
    void handleTreeDrop(TreeView* tree, TreeNode* dragged, TreeNode* target) override
    {
        drags.push_back(describe("drop", tree, dragged, target));
    }

private:
    // Turns a call into text at once, so the log needs no node later: over, tree 12, nodes A and B
    // give over(12, A, B). It reads through all three pointers, so none may be null.
    static std::string describe(const char* what, TreeView* tree, TreeNode* dragged, TreeNode* node)
    {
        return std::string(what) + "(" + std::to_string(tree->id) + ", " + dragged->text.getText() + ", " +
               node->text.getText() + ")";
    }
};

class TreeViews : public Controls {
protected:
    // The base set-up runs first, then a second window is shown for the tree. A failed ASSERT in
    // here keeps googletest from running the test body, so the tests need not check the nodes for
    // null.
    void SetUp() override
    {
        Controls::SetUp();
        dragParent.setStyle(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        dragParent.setBounds(60, 60, 300, 300);
        ASSERT_EQ(dragParent.create(), psPROCESSED);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dragParent.widget()));
        tree.id = 12;
        tree.setBounds(0, 0, 280, 280);
        ASSERT_EQ(tree.create(&dragParent), psPROCESSED);
        a = tree.insertNode(nullptr, "A");
        b = tree.insertNode(nullptr, "B");
        c = tree.insertNode(nullptr, "C");
        grandchild = tree.insertNode(tree.insertNode(c, "C1"), "C11");
        qobject_cast<QTreeWidget*>(tree.handle())->expandAll();
        runEvents();
    }
    // visualItemRect answers in the viewport's coordinates, so the clicks go to viewport() and not
    // to the tree widget.
    QPoint centre(TreeNode* node)
    {
        return qobject_cast<QTreeWidget*>(tree.handle())->visualItemRect(node->item).center();
    }
    QWidget* viewport() { return qobject_cast<QTreeWidget*>(tree.handle())->viewport(); }
    // A move with the left button held, as the mouse sends it.
    void moveHeld(QPoint to)
    {
        // A move is caused by no button, hence NoButton, while the held left button stands in the
        // state after it. That state is what tells a drag from a mere hover.
        QMouseEvent move(QEvent::MouseMove, to, viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport(), &move);
    }

    DragParent dragParent{"d", log};
    // Declared after dragParent, so it is destroyed first, while the parent it hangs on still
    // exists.
    TreeView tree;
    TreeNode* a = nullptr;
    TreeNode* b = nullptr;
    TreeNode* c = nullptr;
    TreeNode* grandchild = nullptr;
};

TEST_F(TreeViews, SelectingANodeTellsTheParentWithTheControlsId)
{
    EXPECT_EQ(std::string(tree.getWindowClassName().getText()), "SysTreeView32");
    log.clear();
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centre(b));
    EXPECT_EQ(RecordingWindow::calls(log, "d.handleSelectionChange("),
              (std::vector<std::string>{"d.handleSelectionChange(12)"}));
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, centre(b));
    EXPECT_EQ(RecordingWindow::calls(log, "d.handleSelectionChange(").size(), 1u) << "no change, no notification";
}

TEST_F(TreeViews, FindNodeFindsAGrandchildsItem)
{
    // findNode searches the branch below the node it is called on: C reaches C11 through C1, while
    // A's branch does not hold it and gives null.
    EXPECT_EQ(tree.rootNode()->findNode(grandchild->item), grandchild);
    EXPECT_EQ(c->findNode(grandchild->item), grandchild);
    EXPECT_EQ(a->findNode(grandchild->item), nullptr);
    EXPECT_EQ(std::string(grandchild->text.getText()), "C11");
}

TEST_F(TreeViews, DraggingANodeOntoAnotherDropsIt)
{
    QTest::mousePress(viewport(), Qt::LeftButton, {}, centre(a));
    // This first move is far enough to start the drag and also reports the node beneath, so one
    // call gives over(12, A, B).
    moveHeld(centre(b));
    EXPECT_EQ(tree.draggedNode(), a);
    EXPECT_EQ(tree.dropHighlight(), b);
    moveHeld(centre(c));
    EXPECT_EQ(tree.dropHighlight(), c);
    // The release drops on the node beneath the mouse and clears both the dragged node and the
    // highlight.
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centre(c));
    EXPECT_EQ(dragParent.drags,
              (std::vector<std::string>{"over(12, A, B)", "over(12, A, C)", "drop(12, A, C)"}));
    EXPECT_EQ(tree.draggedNode(), nullptr);
    EXPECT_EQ(tree.dropHighlight(), nullptr);
}

TEST_F(TreeViews, ReleasedOverTheDraggedNodeNothingIsDropped)
{
    QTest::mousePress(viewport(), Qt::LeftButton, {}, centre(a));
    moveHeld(centre(b));
    // Back over the dragged node the parent still hears of the move, over(12, A, A), but the
    // release there sends no drop.
    moveHeld(centre(a));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centre(a));
    EXPECT_EQ(dragParent.drags, (std::vector<std::string>{"over(12, A, B)", "over(12, A, A)"}));
}

TEST_F(TreeViews, AMoveShorterThanTheDragDistanceStartsNoDrag)
{
    QTest::mousePress(viewport(), Qt::LeftButton, {}, centre(a));
    // One pixel still counts as a click, so neither an over nor a drop reaches the parent.
    moveHeld(centre(a) + QPoint(1, 0));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centre(a) + QPoint(1, 0));
    EXPECT_TRUE(dragParent.drags.empty());
    EXPECT_EQ(tree.draggedNode(), nullptr);
}

} // namespace
