#include "Source/Ledra/forms/diff_form.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "Source/Ledra/repository/files/file_item.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "qor/vcl/qt_text.h"

namespace {

constexpr const char* noChangesText = "There are no changes.";
constexpr const char* boxCaption = "Ledra";
constexpr const char* captionPrefix = "Changes of ";
constexpr int panelHeight = 41;
// The window's first size, in characters and lines of the memo's font.
constexpr int shownColumns = 100;
constexpr int shownLines = 30;
// A marker is two characters at the start of a line.
constexpr int markerLength = 2;

bool startsWithMarker(const QString& text, int position)
{
    const QStringView marker = QStringView(text).mid(position, markerLength);
    return marker == QLatin1String("+>") || marker == QLatin1String("-<");
}

} // namespace

QStringList diffLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // The split leaves an empty rest after a final line feed (and for an empty text).
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int changeJumpTarget(const QString& text, int caret, int direction)
{
    const int length = static_cast<int>(text.size());
    const int last = length - markerLength; // the last place a marker fits
    const int step = direction < 0 ? -1 : 1;
    caret = std::clamp(caret, 0, length);
    int position = caret + step;
    if (step < 0)
        position = std::min(position, last);
    for (; position >= 0 && position <= last; position += step) {
        const bool lineStart = position == 0 || text[position - 1] == QLatin1Char('\n');
        if (lineStart && startsWithMarker(text, position))
            return position;
    }
    // No marked line that way.
    return step < 0 ? 0 : std::clamp(std::max(caret, length - 1), 0, length);
}

TDiffForm::TDiffForm(QWidget* parent)
    : QWidget(parent, Qt::Window), Panel1(new QWidget), SpeedButtonPrev(new QToolButton), SpeedButtonNext(new QToolButton),
      MemoDiff(new QPlainTextEdit)
{
    Panel1->setFixedHeight(panelHeight);
    SpeedButtonPrev->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    SpeedButtonPrev->setToolTip(QStringLiteral("Previous change"));
    SpeedButtonNext->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    SpeedButtonNext->setToolTip(QStringLiteral("Next change"));
    // The buttons take no focus, so that the memo keeps it and shows where a jump
    // placed its caret.
    for (QToolButton* button : {SpeedButtonPrev, SpeedButtonNext})
        button->setFocusPolicy(Qt::NoFocus);
    auto* bar = new QHBoxLayout(Panel1);
    bar->addWidget(SpeedButtonPrev);
    bar->addWidget(SpeedButtonNext);
    bar->addStretch();

    MemoDiff->setReadOnly(true);
    // Read-only, yet with a caret the keys move.
    MemoDiff->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    MemoDiff->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MemoDiff->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoDiff->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoDiff->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The found line stays marked while the buttons have the focus.
    QPalette palette = MemoDiff->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    MemoDiff->setPalette(palette);

    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(Panel1);
    whole->addWidget(MemoDiff, 1);
    const QFontMetrics metrics(MemoDiff->font());
    resize(metrics.averageCharWidth() * shownColumns, panelHeight + metrics.lineSpacing() * shownLines);

    connect(SpeedButtonPrev, &QToolButton::clicked, this, [this] { SpeedButtonPrevClick(); });
    connect(SpeedButtonNext, &QToolButton::clicked, this, [this] { SpeedButtonNextClick(); });
}

void TDiffForm::showDiff(THE_FILE_BASE& file, int32_t a, int32_t b)
{
    const QString text = qor::vcl::toQString(file.diffVersions(a, b));
    if (text.isEmpty()) {
        frond::messageBox({QString::fromLatin1(noChangesText), QString::fromLatin1(boxCaption), frond::buttonOk,
                           frond::BoxIcon::error});
        return;
    }
    MemoDiff->setPlainText(diffLines(text).join(QLatin1Char('\n')));
    setWindowTitle(QString::fromLatin1(captionPrefix) + qor::vcl::toQString(file.getDisplayName()));
    MemoDiff->moveCursor(QTextCursor::Start);
    MemoDiff->ensureCursorVisible();
    // A modal window open now (the Versions window's Compare) blocks every window that
    // is not its own: as its transient this one comes up above it and takes input.
    QWidget* modal = QApplication::activeModalWidget();
    QWindow* owner = modal && modal != this ? modal->window()->windowHandle() : nullptr;
    if (!windowHandle())
        create();
    windowHandle()->setTransientParent(owner);
    show();
    raise();
    activateWindow();
    MemoDiff->setFocus();
}

void TDiffForm::jumpToChange(int direction)
{
    QTextCursor cursor = MemoDiff->textCursor();
    cursor.setPosition(changeJumpTarget(MemoDiff->toPlainText(), cursor.position(), direction));
    MemoDiff->setTextCursor(cursor);
    MemoDiff->ensureCursorVisible();
}

void TDiffForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    frond::centreOnActiveWindow(*this);
}
