#pragma once
// TDiffForm: the window that shows the line differences of a file item (two versions,
// or a version and the local working copy) as read-only text, and jumps from one
// changed line to the next or the previous one. The text is the file's diffVersions:
// each line marked "+>" (added), "-<" (removed) or "  " (in both). The window is
// modeless: the main window goes on taking input while it is open, and a new showDiff
// replaces its text and caption, open or not. Shown while a modal window is open, it
// belongs to that window: above it, and taking input while both are open.
//
// How the text becomes lines and where a jump lands are functions of the text alone
// (diffLines, changeJumpTarget); the form applies them to its memo.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class QPlainTextEdit;
class QToolButton;
class THE_FILE_BASE;

// The text cut at each line feed; carriage returns stay in their lines. A rest after
// the last line feed is the last line; a final line feed adds no empty line.
QStringList diffLines(const QString& text);

// Where a jump in the direction (+1 next, -1 previous) from the caret lands in the
// text: the start of the nearest line beyond the caret that begins with "+>" or "-<"
// (a line starts at 0 or after a line feed). Only places where a two-character marker
// fits are searched. With no marked line that way, Next lands on the last character
// (the caret stays when it is beyond it) and Prev at the start.
int changeJumpTarget(const QString& text, int caret, int direction);

class TDiffForm : public QWidget {
public:
    explicit TDiffForm(QWidget* parent = nullptr);

    QWidget* Panel1;              // the bar at the top, 41 pixels high
    QToolButton* SpeedButtonPrev; // previous change
    QToolButton* SpeedButtonNext; // next change
    QPlainTextEdit* MemoDiff;     // the differences: read-only, fixed pitch, no wrapping

    // Shows the differences of the file's version a (0: the current one) and version b
    // (below 1: the local working copy). No differences: the box "There are no
    // changes." (captioned "Ledra", error icon), and the window stays as it was.
    // Otherwise the memo takes the text's lines, the caret goes to the start, the
    // caption becomes "Changes of " and the file's display name, and the window is
    // shown, raised and activated. The failures of diffVersions (ItemError "No local
    // Path" without a working copy, the file errors) leave the window as it was.
    void showDiff(THE_FILE_BASE& file, int32_t a, int32_t b);

    // Moves the caret to changeJumpTarget of the memo's text in the direction and
    // scrolls it into view.
    void jumpToChange(int direction);
    void SpeedButtonPrevClick() { jumpToChange(-1); }
    void SpeedButtonNextClick() { jumpToChange(1); }

protected:
    void showEvent(QShowEvent* event) override;
};
