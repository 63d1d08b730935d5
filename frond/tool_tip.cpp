/*
 * Builds a tip from a callback window with one label inside. create measures the text, places the
 * window by the cursor, makes it hidden, turns it into a Qt tool tip and only then shows it.
 * setText measures again and resizes window and label in place; both end in showText, which fills
 * the label.
 */
#include "frond/tool_tip.h"

#include "frond/application_object.h"
#include "frond/window_device.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>

namespace frond {

// create reads WS_VISIBLE from this style to decide whether the finished tip is shown.
ToolTipWindow::ToolTipWindow() { setStyle(WS_POPUP | WS_VISIBLE | WS_BORDER); }

// Without a registered application the name is the suffix alone.
qor::STRING ToolTipWindow::getWindowClassName()
{
    qor::STRING name;
    if (Application* application = registeredApplication())
        name = application->getProgramName();
    name += "_TOOL_TIP_WINDOW";
    return name;
}

ProcessStatus ToolTipWindow::close()
{
    textLabel.close();
    return CallbackWindow::close();
}

ProcessStatus ToolTipWindow::create(BasicWindow* parentWindow, const qor::STRING& text)
{
    QSize extent;
    if (parentWindow && parentWindow->hasWindow()) {
        DrawDevice device(*parentWindow);
        device.setFont(parentWindow->font);
        extent = device.getMultiLineExtent(text);
    }
    const QPoint cursor = QCursor::pos();
    // With the cursor at 500, 300 and a text of 120 by 16, the window starts at 440, 284 and is
    // 121 by 17. With the cursor at x 20, 20 - 60 is below zero and becomes 0.
    setBounds(std::max(cursor.x() - extent.width() / 2, 0), std::max(cursor.y() - extent.height(), 0),
              extent.width() + 1, extent.height() + 1);
    // Shown only once it is a tip: a frameless window that takes no focus.
    const std::uint32_t styles = style();
    setStyle(styles & ~WS_VISIBLE);
    const ProcessStatus made = CallbackWindow::create(parentWindow);
    setStyle(styles & ~WS_VISIBLE);
    if (made != psPROCESSED || !widget())
        return psDO_DEFAULT;
    // Changing the flags makes Qt hide the widget, so the move and the show come after it.
    widget()->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    widget()->move(x(), y());
    textLabel.background.createSolid(background);
    textLabel.setBounds(0, 0, extent.width(), extent.height());
    textLabel.create(this);
    showText(text);
    if (styles & WS_VISIBLE) {
        widget()->show();
        setStyle(styles);
    }
    return psPROCESSED;
}

// No application counts as an empty text, so nothing is made then either.
ProcessStatus ToolTipWindow::createForControl(BasicWindow* parentWindow, int controlId)
{
    Application* application = registeredApplication();
    const qor::STRING text = application ? application->getString(controlId) : qor::STRING();
    if (text.isEmpty())
        return psDO_DEFAULT;
    return create(parentWindow, text);
}

void ToolTipWindow::setText(const qor::STRING& text)
{
    if (!hasWindow())
        return;
    QSize extent;
    {
        // The block ends the device before the window it draws on is resized.
        DrawDevice device(*this);
        device.setFont(font);
        extent = device.getMultiLineExtent(text);
    }
    setBounds(x(), y(), extent.width() + 1, extent.height());
    textLabel.setBounds(0, 0, extent.width(), extent.height());
    showText(text);
}

void ToolTipWindow::showText(const qor::STRING& text)
{
    textLabel.setCaption(text);
    textLabel.invalidate();
    // An automatic direction is passed as 0, a fixed one as its present size; the label then takes
    // the resulting size at its old position.
    if (textLabel.autoWidth || textLabel.autoHeight) {
        textLabel.autoSize(textLabel.autoWidth ? 0 : textLabel.width(), textLabel.autoHeight ? 0 : textLabel.height());
        textLabel.setBounds(textLabel.x(), textLabel.y(), textLabel.width(), textLabel.height());
    }
}

} // namespace frond
