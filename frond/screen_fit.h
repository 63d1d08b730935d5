#pragma once
// Windows that open whole on their screen: at least as big as their layout asks, no
// bigger than the screen's available area, inside that area, and, where nothing gave
// them a place, centred on the window they belong to or on the screen. The program's
// application fits every window it shows (ScreenFitting); a form that places itself
// as it is shown keeps itself on screen with keepOnScreen.

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QString;
class QWidget;

namespace frond {

// What fitting a window looks at: its client area now, the frame its window manager
// puts round it, the size its layout asks for (also beyond a fixed size, which would
// cut its contents), whether something gave it a place (a window without one is
// centred), the frame of the window it belongs to (an empty rectangle for none: the
// screen then), and the screen's available area.
struct FitRequest {
    QRect geometry;
    QMargins frame;
    QSize needed;
    bool placed = false;
    QRect centreOn;
    QRect available;
};

// The client area the window opens with.
QRect fittedGeometry(const FitRequest& request);

// Fits the window, about to show, on its screen (the screen of the window it belongs
// to, else its own).
void fitOnScreen(QWidget& window);

// Moves the window back inside its screen's available area where it reaches out of it,
// its size unchanged.
void keepOnScreen(QWidget& window);

// The width a window needs for its caption to show whole in the title bar beside the
// window manager's buttons.
int captionWidth(const QWidget& window, const QString& caption);

// Fits every window of the application as it is shown, while it lives.
class ScreenFitting : public QObject {
public:
    ScreenFitting();
    ~ScreenFitting() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace frond
