/*
 * Logs the calls that reach a window as text, so that a test can compare which handlers ran, in
 * what order and with what arguments. A handler that returns a ProcessStatus first goes through
 * record and then through answer, which returns the test's scripted status or else runs the
 * ChildWindow handler. Handlers without a status cannot be scripted: some pass the call on to
 * ChildWindow, others end with the log entry. Entries start with the window's name, so one log can
 * hold the calls of several windows, and calls picks entries out again.
 */
#include "tests/frond/support/recording_window.h"

#include "frond/text.h"

#include <QWidget>

namespace frond_test {

using frond::ProcessStatus;

namespace {

// Writes the numbers with commas between them and no spaces: {3, -4} gives "3,-4", and an empty
// list gives an empty text. The element type is long long, and a braced list rejects narrowing
// conversions, which is why callers cast WPARAM and LPARAM values.
std::string join(std::initializer_list<long long> values)
{
    std::string text;
    for (const long long value : values) {
        // A number adds at least one character, so the text is empty only before the first one.
        if (!text.empty())
            text += ',';
        text += std::to_string(value);
    }
    return text;
}

std::string flag(bool value) { return value ? "1" : "0"; }

} // namespace

// The last two numbers are width and height, not the right and bottom edges: QRect(4, 24, 100, 50)
// gives "4,24,100,50".
std::string rectText(const QRect& rect) { return join({rect.x(), rect.y(), rect.width(), rect.height()}); }

// The parameter hides the member of the same name and is moved from here, so code added to the
// body would have to use this->name.
RecordingWindow::RecordingWindow(std::string name, Log& log, frond::BasicWindow* owner)
    : ChildWindow(owner), name(std::move(name)), log(log)
{
}

// Finds the entries that start with the prefix, or whose part after the first dot does, in log
// order. "handleClose" finds that handler in any window, "main.handleClose" only in the window
// called main. It is a plain prefix: "handleCommand(7" also finds "handleCommand(70)", so add the
// closing bracket for an exact match. An empty prefix finds the whole log.
std::vector<std::string> RecordingWindow::calls(const Log& log, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& entry : log) {
        // An entry without a dot can match only from its start; the npos check below keeps dot + 1
        // from wrapping round to 0.
        const std::size_t dot = entry.find('.');
        if (entry.compare(0, prefix.size(), prefix) == 0 ||
            (dot != std::string::npos && entry.compare(dot + 1, prefix.size(), prefix) == 0))
            found.push_back(entry);
    }
    return found;
}

// Appends "name.handler(arguments)" and then runs onCall, if set. The entry is already in the log
// when the callback looks at it, and since handlers call answer after record, a status scripted
// inside the callback already counts for the current call.
void RecordingWindow::record(const std::string& handler, const std::string& arguments)
{
    log.push_back(name + "." + handler + "(" + arguments + ")");
    if (onCall)
        onCall(handler);
}

// A scripted status replaces the ChildWindow handler altogether: byDefault is not run, so its side
// effects do not happen either. The script is not used up and answers later calls too.
ProcessStatus RecordingWindow::answer(const std::string& handler, const std::function<ProcessStatus()>& byDefault)
{
    const auto scripted = answers.find(handler);
    return scripted != answers.end() ? scripted->second : byDefault();
}

// With "close" scripted, ChildWindow::close() is not run and the caller gets the scripted status
// only.
ProcessStatus RecordingWindow::close()
{
    record("close");
    return answer("close", [this] { return ChildWindow::close(); });
}

// Logs the family alone, so neither the font's size nor the redraw flag can be checked from the
// log.
void RecordingWindow::setFontMessage(const QFont& font, bool redraw)
{
    record("setFontMessage", font.family().toStdString());
    ChildWindow::setFontMessage(font, redraw);
}

ProcessStatus RecordingWindow::handleCreate()
{
    record("handleCreate");
    return answer("handleCreate", [this] { return ChildWindow::handleCreate(); });
}

// Ends with the log entry; nothing is passed on to ChildWindow.
void RecordingWindow::emptyHook() { record("emptyHook"); }

ProcessStatus RecordingWindow::handleClose()
{
    record("handleClose");
    return answer("handleClose", [this] { return ChildWindow::handleClose(); });
}

ProcessStatus RecordingWindow::handleDestroy()
{
    record("handleDestroy");
    return answer("handleDestroy", [this] { return ChildWindow::handleDestroy(); });
}

ProcessStatus RecordingWindow::handleShow()
{
    record("handleShow");
    return answer("handleShow", [this] { return ChildWindow::handleShow(); });
}

ProcessStatus RecordingWindow::handleHide()
{
    record("handleHide");
    return answer("handleHide", [this] { return ChildWindow::handleHide(); });
}

// Logged as 1 or 0 and not passed on to ChildWindow.
void RecordingWindow::handleMdiActivate(bool activated) { record("handleMdiActivate", flag(activated)); }

ProcessStatus RecordingWindow::handleEraseBackground(frond::BackgroundDevice& device)
{
    // Only the bounding rectangle is logged, so a region of several parts reads the same as one
    // full rectangle around them.
    record("handleEraseBackground", rectText(device.region().boundingRect()));
    return answer("handleEraseBackground", [&] { return ChildWindow::handleEraseBackground(device); });
}

ProcessStatus RecordingWindow::handleRepaint(frond::RepaintDevice& device)
{
    record("handleRepaint", rectText(device.region().boundingRect()));
    // Runs before the status is looked up, so a test's drawing happens even when "handleRepaint"
    // is scripted, and ChildWindow's handler, when it runs, comes after it.
    if (onRepaint)
        onRepaint(device);
    return answer("handleRepaint", [&] { return ChildWindow::handleRepaint(device); });
}

ProcessStatus RecordingWindow::handleEditChange(int id)
{
    record("handleEditChange", join({id}));
    return answer("handleEditChange", [&] { return ChildWindow::handleEditChange(id); });
}

ProcessStatus RecordingWindow::handleButtonClick(int id)
{
    record("handleButtonClick", join({id}));
    return answer("handleButtonClick", [&] { return ChildWindow::handleButtonClick(id); });
}

ProcessStatus RecordingWindow::handleSelectionChange(int id)
{
    record("handleSelectionChange", join({id}));
    return answer("handleSelectionChange", [&] { return ChildWindow::handleSelectionChange(id); });
}

ProcessStatus RecordingWindow::handleNotification(int code, int id)
{
    // The code comes before the id: code 5 from control 12 is logged as "5,12".
    record("handleNotification", join({code, id}));
    return answer("handleNotification", [&] { return ChildWindow::handleNotification(code, id); });
}

ProcessStatus RecordingWindow::handleCommand(int id)
{
    record("handleCommand", join({id}));
    return answer("handleCommand", [&] { return ChildWindow::handleCommand(id); });
}

ProcessStatus RecordingWindow::handleControlScroll(int id)
{
    record("handleControlScroll", join({id}));
    return answer("handleControlScroll", [&] { return ChildWindow::handleControlScroll(id); });
}

ProcessStatus RecordingWindow::handleVertScroll(int code, int position, QWidget* scrollBar)
{
    // The scroll bar is left out of the entry but still goes on to ChildWindow; the same holds for
    // the horizontal handler.
    record("handleVertScroll", join({code, position}));
    return answer("handleVertScroll", [&] { return ChildWindow::handleVertScroll(code, position, scrollBar); });
}

ProcessStatus RecordingWindow::handleHorizScroll(int code, int position, QWidget* scrollBar)
{
    record("handleHorizScroll", join({code, position}));
    return answer("handleHorizScroll", [&] { return ChildWindow::handleHorizScroll(code, position, scrollBar); });
}

ProcessStatus RecordingWindow::handleCaptureChanged()
{
    record("handleCaptureChanged");
    return answer("handleCaptureChanged", [this] { return ChildWindow::handleCaptureChanged(); });
}

ProcessStatus RecordingWindow::handleMouseMove(frond::WPARAM keys, QPoint point)
{
    record("handleMouseMove", join({static_cast<long long>(keys), point.x(), point.y()}));
    return answer("handleMouseMove", [&] { return ChildWindow::handleMouseMove(keys, point); });
}

ProcessStatus RecordingWindow::handleLeftButton(frond::UINT message, frond::WPARAM keys, QPoint point)
{
    // The message number comes first, so the button events that share this handler can be told
    // apart in the log.
    record("handleLeftButton", join({message, static_cast<long long>(keys), point.x(), point.y()}));
    return answer("handleLeftButton", [&] { return ChildWindow::handleLeftButton(message, keys, point); });
}

ProcessStatus RecordingWindow::handleRightButton(frond::UINT message, frond::WPARAM keys, QPoint point)
{
    record("handleRightButton", join({message, static_cast<long long>(keys), point.x(), point.y()}));
    return answer("handleRightButton", [&] { return ChildWindow::handleRightButton(message, keys, point); });
}

ProcessStatus RecordingWindow::handleResize(QSize clientSize)
{
    record("handleResize", join({clientSize.width(), clientSize.height()}));
    return answer("handleResize", [&] { return ChildWindow::handleResize(clientSize); });
}

void RecordingWindow::handleDropFile(const qor::STRING& file, int index, int count)
{
    // The second file of three is logged as its name followed by ",1,3" if the index counts from
    // 0.
    record("handleDropFile", frond::toQString(file).toStdString() + "," + join({index, count}));
}

void RecordingWindow::handleFind(const qor::STRING& text, bool wholeWord, bool matchCase, bool down)
{
    // The flags follow one another without commas, in the order whole word, match case, down: a
    // search for "abc" downwards with whole words only gives "abc,101".
    record("handleFind", frond::toQString(text).toStdString() + "," + flag(wholeWord) + flag(matchCase) + flag(down));
}

void RecordingWindow::handleReplace(const qor::STRING& text, const qor::STRING& replacement, bool all,
                                    bool wholeWord, bool matchCase)
{
    // The flags are again unseparated, here all, whole word, match case. The texts are not
    // escaped, so a comma inside one looks like a separator.
    record("handleReplace", frond::toQString(text).toStdString() + "," + frond::toQString(replacement).toStdString() +
                                "," + flag(all) + flag(wholeWord) + flag(matchCase));
}

ProcessStatus RecordingWindow::handleDdeInitiate(const qor::STRING& application, const qor::STRING& topic)
{
    record("handleDdeInitiate", frond::toQString(application).toStdString() + "," + frond::toQString(topic).toStdString());
    return answer("handleDdeInitiate", [&] { return ChildWindow::handleDdeInitiate(application, topic); });
}

ProcessStatus RecordingWindow::handleDdeExecute(const qor::STRING& command)
{
    record("handleDdeExecute", frond::toQString(command).toStdString());
    return answer("handleDdeExecute", [&] { return ChildWindow::handleDdeExecute(command); });
}

void RecordingWindow::handleHelp(int contextType, int controlId)
{
    // There is no status to script, so ChildWindow's handler runs on each call, as it does for the
    // timer and focus handlers.
    record("handleHelp", join({contextType, controlId}));
    ChildWindow::handleHelp(contextType, controlId);
}

void RecordingWindow::handleTimer()
{
    record("handleTimer");
    ChildWindow::handleTimer();
}

void RecordingWindow::handleSetFocus()
{
    record("handleSetFocus");
    ChildWindow::handleSetFocus();
}

ProcessStatus RecordingWindow::handleKeyDown(int virtualKey)
{
    record("handleKeyDown", join({virtualKey}));
    return answer("handleKeyDown", [&] { return ChildWindow::handleKeyDown(virtualKey); });
}

ProcessStatus RecordingWindow::handleKeyUp(int virtualKey)
{
    record("handleKeyUp", join({virtualKey}));
    return answer("handleKeyUp", [&] { return ChildWindow::handleKeyUp(virtualKey); });
}

ProcessStatus RecordingWindow::handleCharacter(int code)
{
    record("handleCharacter", join({code}));
    return answer("handleCharacter", [&] { return ChildWindow::handleCharacter(code); });
}

void RecordingWindow::handleKillFocus()
{
    record("handleKillFocus");
    ChildWindow::handleKillFocus();
}

ProcessStatus RecordingWindow::handleMessage(frond::UINT message, frond::WPARAM wParam, frond::LPARAM lParam)
{
    // Both parameters are logged as signed decimal numbers, whatever the message means by them.
    record("handleMessage", join({message, static_cast<long long>(wParam), static_cast<long long>(lParam)}));
    return answer("handleMessage", [&] { return ChildWindow::handleMessage(message, wParam, lParam); });
}

frond::LRESULT RecordingWindow::defaultProc(frond::UINT message, frond::WPARAM wParam, frond::LPARAM lParam)
{
    // Logs the message number without its parameters. The result is ChildWindow's own, as answers
    // holds statuses and is not consulted here.
    record("defaultProc", join({message}));
    return ChildWindow::defaultProc(message, wParam, lParam);
}

void RecordingWindow::handleTreeDragOver(frond::TreeView* treeView, frond::TreeNode* dragged, frond::TreeNode* under)
{
    // The tree and its nodes are not logged, only that the call came; the pointers go on to
    // ChildWindow unchanged.
    record("handleTreeDragOver");
    ChildWindow::handleTreeDragOver(treeView, dragged, under);
}

void RecordingWindow::handleTreeDrop(frond::TreeView* treeView, frond::TreeNode* dragged, frond::TreeNode* target)
{
    record("handleTreeDrop");
    ChildWindow::handleTreeDrop(treeView, dragged, target);
}

bool RecordingWindow::translateAccelerator(const frond::Message& message)
{
    // Only the message number is logged, and ChildWindow decides whether the message is taken as
    // an accelerator.
    record("translateAccelerator", join({message.message}));
    return ChildWindow::translateAccelerator(message);
}

} // namespace frond_test
