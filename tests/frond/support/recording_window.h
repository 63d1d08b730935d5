#pragma once
// A window that records every call of its handlers (and of close and the font
// message) into a log it shares with other windows, as "name.handler(arguments)",
// then does what the library's default does, unless the test scripted an answer for
// the handler or a reaction to the call (to throw, to close, to draw).

#include "frond/window.h"
#include "frond/window_device.h"

#include <QRect>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace frond_test {

using Log = std::vector<std::string>;

class RecordingWindow : public frond::ChildWindow {
public:
    RecordingWindow(std::string name, Log& log, frond::BasicWindow* owner = nullptr);

    qor::STRING getWindowClassName() override { return "RecordingWindow"; }

    // The answer a handler gives instead of the default's, by handler name ("close"
    // too); void handlers have none.
    std::map<std::string, frond::ProcessStatus> answers;
    // Called with the handler's name after each call is recorded, before the default.
    std::function<void(const std::string& handler)> onCall;
    // Called with the device of each WM_PAINT, before the default.
    std::function<void(frond::RepaintDevice& device)> onRepaint;

    // The calls of the log with this prefix ("handleKeyDown(" or "w.handleKeyDown("),
    // in order.
    static std::vector<std::string> calls(const Log& log, const std::string& prefix);

    frond::ProcessStatus close() override;
    void setFontMessage(const QFont& font, bool redraw) override;

    frond::ProcessStatus handleCreate() override;
    void emptyHook() override;
    frond::ProcessStatus handleClose() override;
    frond::ProcessStatus handleDestroy() override;
    frond::ProcessStatus handleShow() override;
    frond::ProcessStatus handleHide() override;
    void handleMdiActivate(bool activated) override;
    frond::ProcessStatus handleEraseBackground(frond::BackgroundDevice& device) override;
    frond::ProcessStatus handleRepaint(frond::RepaintDevice& device) override;
    frond::ProcessStatus handleEditChange(int id) override;
    frond::ProcessStatus handleButtonClick(int id) override;
    frond::ProcessStatus handleSelectionChange(int id) override;
    frond::ProcessStatus handleNotification(int code, int id) override;
    frond::ProcessStatus handleCommand(int id) override;
    frond::ProcessStatus handleControlScroll(int id) override;
    frond::ProcessStatus handleVertScroll(int code, int position, QWidget* scrollBar) override;
    frond::ProcessStatus handleHorizScroll(int code, int position, QWidget* scrollBar) override;
    frond::ProcessStatus handleCaptureChanged() override;
    frond::ProcessStatus handleMouseMove(frond::WPARAM keys, QPoint point) override;
    frond::ProcessStatus handleLeftButton(frond::UINT message, frond::WPARAM keys, QPoint point) override;
    frond::ProcessStatus handleRightButton(frond::UINT message, frond::WPARAM keys, QPoint point) override;
    frond::ProcessStatus handleResize(QSize clientSize) override;
    void handleDropFile(const qor::STRING& name, int index, int count) override;
    void handleFind(const qor::STRING& text, bool wholeWord, bool matchCase, bool down) override;
    void handleReplace(const qor::STRING& text, const qor::STRING& replacement, bool all, bool wholeWord,
                       bool matchCase) override;
    frond::ProcessStatus handleDdeInitiate(const qor::STRING& application, const qor::STRING& topic) override;
    frond::ProcessStatus handleDdeExecute(const qor::STRING& command) override;
    void handleHelp(int contextType, int controlId) override;
    void handleTimer() override;
    void handleSetFocus() override;
    frond::ProcessStatus handleKeyDown(int virtualKey) override;
    frond::ProcessStatus handleKeyUp(int virtualKey) override;
    frond::ProcessStatus handleCharacter(int code) override;
    void handleKillFocus() override;
    frond::ProcessStatus handleMessage(frond::UINT message, frond::WPARAM wParam, frond::LPARAM lParam) override;
    frond::LRESULT defaultProc(frond::UINT message, frond::WPARAM wParam, frond::LPARAM lParam) override;
    void handleTreeDragOver(frond::TreeView* treeView, frond::TreeNode* dragged, frond::TreeNode* under) override;
    void handleTreeDrop(frond::TreeView* treeView, frond::TreeNode* dragged, frond::TreeNode* target) override;
    bool translateAccelerator(const frond::Message& message) override;

private:
    void record(const std::string& handler, const std::string& arguments = std::string());
    frond::ProcessStatus answer(const std::string& handler, const std::function<frond::ProcessStatus()>& byDefault);

    std::string name;
    Log& log;
};

// "x,y,width,height" of a rectangle, as the log writes a repainted region's bounds.
std::string rectText(const QRect& rect);

} // namespace frond_test
