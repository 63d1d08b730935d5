/*
 * Maps an icon id to a picture that is built once and draws it, or measures text, through a
 * QPainter. itemIconImage keeps the pictures in a static array indexed by the id's value, and
 * PainterCanvas::drawIcon looks each icon up there, drawing nothing when the answer is null. The
 * order of the array therefore has to follow the order of ItemIcon.
 */
#include "Source/Ledra/client/grid/item_icons.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "qor/vcl/qt_text.h"

namespace {

// In pixels. The points in sortMark are written for this size and run from 0 to 8, so another size
// needs other points.
constexpr int sortMarkSize = 9;

// A sort mark: a small triangle pointing up (ascending) or down.
QImage sortMark(bool ascending)
{
    QImage mark(sortMarkSize, sortMarkSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so it is cleared before the triangle is drawn.
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(64, 64, 64));
    const QPolygon triangle = ascending ? QPolygon({QPoint(4, 1), QPoint(8, 7), QPoint(0, 7)})
                                        : QPolygon({QPoint(0, 1), QPoint(8, 1), QPoint(4, 7)});
    painter.drawPolygon(triangle);
    return mark;
}

QImage resource(const char* name) { return QImage(QStringLiteral(":/bitmaps/") + QLatin1String(name)); }

} // namespace

const QImage* itemIconImage(ItemIcon icon)
{
    // By the order of ItemIcon.
    static const QImage images[] = {
        QImage(),
        resource("ROOT_BITMAP"),
        resource("FOLDER_BITMAP"),
        resource("PERSONAL_FOLDER_BITMAP"),
        resource("BOOKMARK_FOLDER_BITMAP"),
        resource("COMPANY_FOLDER_BITMAP"),
        resource("XSLT_FOLDER_BITMAP"),
        resource("TEMPLATE_FOLDER_BITMAP"),
        resource("SYNC_FOLDER_BITMAP"),
        resource("SOURCE_FOLDER_BITMAP"),
        resource("RELEASE_FOLDER_BITMAP"),
        resource("FOLDER_REF_BITMAP"),
        resource("FILE_BITMAP"),
        resource("RESERVED_BITMAP"),
        resource("ALIAS_BITMAP"),
        resource("LANGUAGE_DOC_BITMAP"),
        resource("TASKLIST_BITMAP"),
        resource("TASK_BITMAP"),
        resource("PERSONAL_TRASH_BITMAP"),
        resource("TEST_FOLDER_BITMAP"),
        resource("TEST_EXEC_FOLDER_BITMAP"),
        resource("CRYPTO_FILE_BITMAP"),
        resource("REMOTE_FOLDER_BITMAP"),
        sortMark(true),
        sortMark(false),
    };
    // Holds while sortDescending is the last id: 25 pictures, indexes 0 to 24. An id put in before
    // it stops the build until it has its row.
    static_assert(std::size(images) == static_cast<std::size_t>(ItemIcon::sortDescending) + 1);
    const auto index = static_cast<std::size_t>(icon);
    return icon == ItemIcon::none || index >= std::size(images) ? nullptr : &images[index];
}

int PainterCanvas::textWidth(const qor::STRING& text)
{
    return QFontMetrics(painter.font()).horizontalAdvance(qor::vcl::toQString(text));
}

void PainterCanvas::drawIcon(int left, int top, ItemIcon icon)
{
    if (const QImage* image = itemIconImage(icon))
        painter.drawImage(QPoint(left, top), *image);
}
