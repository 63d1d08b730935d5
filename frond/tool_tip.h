#pragma once
// The tool tip: a small frameless window on a light yellow label, placed over the
// cursor, that shows a control's help text. A callback window shows one for WM_HELP
// and, once a first tip was shown, for the control the cursor rests on (timer 2).

#include "frond/controls.h"

namespace frond {

class ToolTipWindow : public CallbackWindow {
public:
    // The label's background, a COLORREF: red and green 0xFF, blue 0x80.
    static constexpr COLORREF background = 0x0080FFFF;

    ToolTipWindow();
    // The program's name and "_TOOL_TIP_WINDOW".
    qor::STRING getWindowClassName() override;
    // Closes the label, then the window.
    ProcessStatus close() override;
    ProcessStatus handleDestroy() override { return psDO_DEFAULT; }

    // Measures the text in the parent's font and opens over the cursor: centred on it
    // across, its bottom at the cursor, never beyond the screen's top or left edge,
    // one pixel wider and higher than the text. psDO_DEFAULT when no window was made.
    ProcessStatus create(BasicWindow* parent, const qor::STRING& text);
    // The application's string of the control id as the text; psDO_DEFAULT, making
    // nothing, when it is empty.
    ProcessStatus createForControl(BasicWindow* parent, int controlId);
    // Shows another text, the position kept.
    void setText(const qor::STRING& text);

    Label& label() { return textLabel; }

private:
    void showText(const qor::STRING& text);
    Label textLabel;
};

} // namespace frond
