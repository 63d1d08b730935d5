#pragma once
// The markup viewer's window: shows one document as the box tree laid out to the client
// width, scrolls it with two scroll bars of its own and draws the blinking caret.
//
// The bars are QScrollBar children of the window's widget along its right and bottom
// edges; the client area is the widget less the visible bars, and showing or hiding a
// bar sends WM_SIZE at once with the new client size, so that handleResize runs nested.
// A user's action on a bar arrives as WM_VSCROLL or WM_HSCROLL with the bar in lParam;
// setting a bar from code never does. The wheel over the client area steps the
// vertical bar as its arrows do.

#include "frond/viewer/viewer_box.h"
#include "frond/viewer/viewer_view.h"
#include "frond/window.h"

#include <QFont>

#include <memory>
#include <typeinfo>

class QScrollBar;

namespace qor::xml {
class Document;
class Element;
class XmlText;
} // namespace qor::xml

namespace frond {

struct MeasureStore;

class TavelorChild : public ChildWindow {
public:
    // A visible child window, no owner, empty cursor.
    TavelorChild();
    ~TavelorChild() override;

    qor::STRING getWindowClassName() override;

    // Shows the document's root element; null empties the view. Always stops the caret
    // and empties the cursor, so that none outlives the tree its box belongs to.
    void setDocument(qor::xml::Document* document);
    // Rebuilds the tree of the element shown and lays it out; keeps the scroll position,
    // removes the caret.
    void refresh();
    // Puts the caret at the start of the node's first text run and scrolls it to the
    // client's top left when it lies outside.
    void showElement(qor::xml::Element* node);

    ProcessStatus handleRepaint(RepaintDevice& device) override;
    ProcessStatus handleVertScroll(int code, int position, QWidget* scrollBar) override;
    ProcessStatus handleHorizScroll(int code, int position, QWidget* scrollBar) override;
    // Lays the tree out at the width (wider when it needs, within bounds: "Document too
    // wide" past them), places the caret again by its text, sets the bars.
    ProcessStatus handleResize(QSize clientSize) override;
    void handleTimer() override;
    // Focus places the caret at the document's first position when there is none and
    // starts the blinking; losing it forgets the caret.
    void handleSetFocus() override;
    void handleKillFocus() override;
    // A release of the left button with no key or other button held puts the caret
    // before the character under the point (WM_USER to the parent) or removes it;
    // everything else of the button is swallowed.
    ProcessStatus handleLeftButton(UINT message, WPARAM keys, QPoint point) override;
    // The eight caret keys move, Backspace and Delete delete (WM_USER + 1); every key
    // then scrolls the caret into view, and a caret that entered another text node
    // tells the parent (WM_USER).
    ProcessStatus handleKeyDown(int virtualKey) override;
    // Types the character at the caret (codes below 32 type nothing).
    ProcessStatus handleCharacter(int code) override;
    void scrollCaretIntoView();

    // Inverts the caret's line: every second call removes it.
    void drawCaret(Device& device);
    void startCaret();
    void stopCaret();

    // Widenings of one layout, and the widest it may become.
    static constexpr int maxWidenings = 1000;
    static constexpr int32_t maxLayoutWidth = int32_t{1} << 24;
    static constexpr int lineStep = 20;

    bool showFrames = false;
    XML_VIEWER_BOX_PTR rootBox;
    int32_t scrollY = 0;
    int32_t scrollX = 0;
    RectBorder documentRect;
    XML_CURSOR_POS cursor = emptyCursor();
    bool caretVisible = false;

    // The client size of the last handleResize.
    int32_t viewWidth() const { return shownWidth; }
    int32_t viewHeight() const { return shownHeight; }
    // The bars; null before the window exists.
    QScrollBar* verticalBar() const;
    QScrollBar* horizontalBar() const;

    static XML_CURSOR_POS emptyCursor() { return {XML_VIEWER_BOX_PTR(), -1, -1, 0, 0}; }

protected:
    // A device on the window with its font (tests measure with fixed metrics).
    virtual std::unique_ptr<Device> openDevice();

private:
    class Bars;
    struct View : ViewerView {
        const TavelorChild* window;
        int32_t scrollX() const override { return window->scrollX; }
        int32_t scrollY() const override { return window->scrollY; }
        int32_t clientWidth() const override { return window->shownWidth; }
        int32_t clientHeight() const override { return window->shownHeight; }
        bool showFrames() const override { return window->showFrames; }
    };

    void eraseCaret(Device& device);
    // The text node of the caret's chunk, read with range checks.
    qor::xml::XmlText* caretNode() const;
    void postToParent(UINT message, qor::xml::XmlText* node);
    void restoreAndFocus();
    // Lays out again after an edit and puts the caret at its text position.
    void relayoutAfterEdit(qor::xml::XmlText* node);
    void deleteAtCaret(Device& device);
    void resetCursor();
    // The caret's text node and position before a layout, placed again after it.
    void placeCursorAgain(Device& device, qor::xml::XmlText* node, int32_t charPos);
    ProcessStatus scroll(bool vertical, int code, int position, QWidget* scrollBar);
    // False when the bar's change resized the client (a nested handleResize did the rest).
    bool setBar(bool vertical, int32_t extent, int32_t clientExtent, int32_t& position, bool mayToggle);
    void replaceTree(Device& device, qor::xml::Element* element);
    // A device for a layout measures into the store of the layouts before it when it
    // measures alike (same kind, surface and font), so that the runs' measures, kept
    // by the store's id, stay valid from one resize to the next.
    void keepMeasures(Device& device);

    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    int resizeDepth = 0;
    View view;
    std::unique_ptr<Bars> bars;
    struct KeptMeasures {
        std::shared_ptr<MeasureStore> store;
        const std::type_info* kind = nullptr;
        const QPaintDevice* surface = nullptr;
        int dpi = 0;
        QFont font;
    } kept;
};

// Sets the caret onto the run of the node that holds charPos (the end of the node's
// last run when charPos is past every other): its line, chunk and x offset. False, the
// cursor unchanged, when the box has no run of the node there.
bool findTextPosition(Device& device, XML_VIEWER_BOX& box, qor::xml::XmlText* textNode, int32_t charPos,
                      XML_CURSOR_POS& cursor);

} // namespace frond
