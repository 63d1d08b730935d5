#pragma once
// Whether a form, laid out and shown, holds its controls whole: no visible child lies
// outside the window, and none is smaller than it needs to show itself whole. The
// parts of a scrolling view (its headers, scroll bars, viewport) are the view's to
// place and are not looked at; the view itself is.

#include <QAbstractScrollArea>
#include <QLabel>
#include <QWidget>

#include <string>

namespace qor_test {

// Whether the widget lies inside a scrolling view below the window.
inline bool insideScrollArea(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* above = widget->parentWidget(); above && above != window; above = above->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(above))
            return true;
    return false;
}

// The visible children outside the window ("<class> <label text> outside; ") or smaller
// than their minimum size hint ("... cut (size < needed); "); empty when every one fits.
inline std::string misfits(QWidget& window)
{
    std::string found;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&window) || child->isWindow() || insideScrollArea(child, &window))
            continue;
        const auto* label = qobject_cast<QLabel*>(child);
        const std::string name =
            std::string(child->metaObject()->className()) + " " + (label ? label->text().toStdString() : std::string());
        if (!window.rect().contains(QRect(child->mapTo(&window, QPoint(0, 0)), child->size())))
            found += name + " outside; ";
        const QSize needed = child->minimumSizeHint();
        if (needed.isValid() && (child->width() < needed.width() || child->height() < needed.height()))
            found += name + " cut (" + std::to_string(child->width()) + "x" + std::to_string(child->height()) + " < " +
                     std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + "); ";
    }
    return found;
}

} // namespace qor_test
