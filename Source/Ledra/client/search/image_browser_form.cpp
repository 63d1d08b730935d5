/*
 * Shows pictures as a grid of captioned thumbnails that is laid out by hand. addPicture reads a
 * reduced picture, puts it into the cell at column and row and moves these on; a slider move or a
 * resize of the scroll area starts again at the first cell and places the whole list anew. Both
 * paths share column, row and thumbSize, which must describe the next free cell whenever they end.
 * A click travels from PictureControl through its tag, an index into thumbnails, to the main
 * window.
 */
#include "Source/Ledra/client/search/image_browser_form.h"

#include <QEvent>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/forms/form_layout.h"
#include "Source/Ledra/repository/files/file_item.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/client/search/thumbnail_layout.h"
#include "frond/exception_box.h"
#include "qor/vcl/qt_text.h"

namespace {

constexpr int sliderMargin = 8;

// The picture format of a path by its extension; null for any other.
const char* pictureFormatOfPath(const qor::STRING& path)
{
    // Just the text after the last dot counts, so "a.JPG" matches but "a.jpeg" does not, and a
    // path without a dot gives an empty extension. The result also serves as the format name for
    // QImageReader.
    const QString text = qor::vcl::toQString(path);
    const int dot = text.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : text.mid(dot + 1);
    if (extension.compare(QLatin1String("JPG"), Qt::CaseInsensitive) == 0)
        return "jpg";
    if (extension.compare(QLatin1String("BMP"), Qt::CaseInsensitive) == 0)
        return "bmp";
    return nullptr;
}

// The picture format of a stored version by its MIME type; null for any other.
const char* pictureFormatOfMimeType(const qor::STRING& mimeType)
{
    // The comparison is exact. The names returned are the same as for a path, so both kinds of
    // source can go to readReducedPicture.
    if (mimeType == "image/jpeg")
        return "jpg";
    if (mimeType == "image/bmp")
        return "bmp";
    return nullptr;
}

QString captionOf(const qor::STRING& text)
{
    // Without a '/' lastIndexOf gives -1, and mid(0) keeps the whole text.
    const QString whole = qor::vcl::toQString(text);
    return whole.mid(whole.lastIndexOf(u'/') + 1);
}

// The size with its longer side at the limit, the shorter rounded to the nearest pixel
// (QSize::scaled truncates), so that the reduced picture fits its square as the full
// one does.
QSize reducedSize(const QSize& size, int edgeLimit)
{
    // For 4000 x 3000 and a limit of 1000 the shorter side is 3000 * 1000 / 4000 = 750. The lower
    // bound of 1 keeps a very thin picture, such as 5000 x 1, from rounding to a height of 0.
    // Calculating in double avoids an int overflow in the product.
    const auto shorter = [edgeLimit](int side, int longer) {
        return std::max(1, static_cast<int>(std::lround(double(side) * edgeLimit / longer)));
    };
    if (size.width() >= size.height())
        return {edgeLimit, shorter(size.height(), size.width())};
    return {shorter(size.width(), size.height()), edgeLimit};
}

} // namespace

bool isPicturePath(const qor::STRING& path) { return pictureFormatOfPath(path) != nullptr; }

QImage readReducedPicture(const QString& path, const char* format, int edgeLimit)
{
    QImageReader reader(path, format);
    // The size has to be known and the scaled size set before read(), so that large pictures
    // arrive already reduced. Smaller ones are left as they are and never enlarged.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > edgeLimit)
        reader.setScaledSize(reducedSize(size, edgeLimit));
    QImage picture = reader.read();
    // A reader that cannot tell the size first gives the picture in full.
    if (!picture.isNull() && std::max(picture.width(), picture.height()) > edgeLimit)
        picture = picture.scaled(reducedSize(picture.size(), edgeLimit), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    return picture;
}

PictureControl::PictureControl(QWidget* parent) : QWidget(parent) {}

void PictureControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretches the picture over the whole control. Its proportions stay right because
    // fitPictureControl has given the control the picture's shape.
    painter.drawImage(rect(), picture);
}

void PictureControl::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the control before the button is released does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick(tag);
}

TImageBrowserForm::TImageBrowserForm() : QWidget(nullptr)
{
    // Closing deletes the window, so a unique_ptr that still owns it must be released once it is
    // shown, or it would be freed twice.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ImageBrowserForm"));
    Panel1 = new QWidget(this);
    TrackBar = new QSlider(Qt::Horizontal, Panel1);
    TrackBar->setRange(smallestThumbnail, largestThumbnail);
    TrackBar->setSingleStep(thumbnailStep);
    TrackBar->setPageStep(thumbnailStep);
    TrackBar->setTickInterval(thumbnailStep);
    TrackBar->setTickPosition(QSlider::TicksBelow);
    // Set before valueChanged is connected, so the first value does not start a layout.
    TrackBar->setValue(firstThumbnail);
    ScrollBox = new QScrollArea(this);
    // The contents keep the size that fitContents gives them; a resizable widget would be sized by
    // the scroll area instead.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setWidget(new QWidget);
    ScrollBox->installEventFilter(this);
    QObject::connect(TrackBar, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
    resize(designWidth, designHeight);
    // The pictures are added before the window shows: the scroll area has its width
    // from the start.
    placeControls();
}

TImageBrowserForm::~TImageBrowserForm()
{
    // The scroll area goes after the thumbnails; nothing lays them out meanwhile.
    ScrollBox->removeEventFilter(this);
}

bool TImageBrowserForm::addPicture(int32_t itemId, const qor::STRING& text, const QImage* picture)
{
    const char* format = nullptr;
    if (!picture) {
        format = pictureFormatOfPath(text);
        if (!format)
            return false;
    }
    // Read from the slider on each call, so a picture added later matches the size in use.
    thumbSize = TrackBar->value();
    QWidget* contents = ScrollBox->widget();
    auto* image = new PictureControl(contents);
    const CellPlace cell = cellPlace(column, row, thumbSize);
    image->setGeometry(cell.x, cell.y, thumbSize, thumbSize);
    image->picture = picture ? *picture : readReducedPicture(qor::vcl::toQString(text), format, pictureEdgeLimit);
    // Checked before the cell advances and before anything is listed, so a file that cannot be
    // read leaves no gap in the grid.
    if (image->picture.isNull() || image->picture.width() <= 0 || image->picture.height() <= 0) {
        delete image;
        return false;
    }
    fitPictureControl(*image, thumbSize);

    auto* label = new QLabel(captionOf(text), contents);
    label->setGeometry(cell.x, cell.y + thumbSize, thumbSize, thumbnailCaptionHeight);
    advanceCell(column, row, ScrollBox->width(), thumbSize);

    // Taken before push_back, so it is the index the new entry gets; thumbnailClick relies on
    // this.
    image->tag = static_cast<int>(thumbnails.size());
    image->onClick = [this](int tag) { frond::runGuarded([this, tag] { thumbnailClick(tag); }); };
    // Qt keeps a child added to a visible parent hidden until it is shown, so both controls are
    // shown explicitly.
    image->show();
    label->show();
    thumbnails.push_back({itemId, image, label});
    fitContents();
    return true;
}

bool TImageBrowserForm::addFileVersion(THE_FILE& file)
{
    const char* format = pictureFormatOfMimeType(file.mimeType);
    if (!format)
        return false;
    const QImage picture =
        readReducedPicture(qor::vcl::toQString(getStoragePath(file, 0)), format, pictureEdgeLimit);
    if (picture.isNull())
        return false;
    // With the picture passed in, addPicture skips its extension test, and the display name serves
    // just as the caption.
    return addPicture(file.ID, file.getDisplayName(), &picture);
}

void TImageBrowserForm::TrackBarChange()
{
    // Must come before the layout, which reads thumbSize.
    thumbSize = TrackBar->value();
    ScrollBoxResize();
}

void TImageBrowserForm::ScrollBoxResize()
{
    // After the loop the two stand at the cell behind the last thumbnail, where the next
    // addPicture continues.
    column = 0;
    row = 0;
    for (const ThumbNailViewer& thumbnail : thumbnails) {
        placeThumbnail(thumbnail);
        advanceCell(column, row, ScrollBox->width(), thumbSize);
    }
    fitContents();
}

void TImageBrowserForm::placeThumbnail(const ThumbNailViewer& thumbnail)
{
    const CellPlace cell = cellPlace(column, row, thumbSize);
    // The control first gets the full square back, because fitPictureControl adds its offsets to
    // the current position. Without this each new layout would push the picture further from its
    // cell.
    thumbnail.image->setGeometry(cell.x, cell.y, thumbSize, thumbSize);
    fitPictureControl(*thumbnail.image, thumbSize);
    // The caption hangs below the square, not below the fitted picture, so captions in one row
    // stay level.
    thumbnail.label->setGeometry(cell.x, cell.y + thumbSize, thumbSize, thumbnailCaptionHeight);
}

void TImageBrowserForm::fitContents()
{
    int right = 0;
    int bottom = 0;
    for (const ThumbNailViewer& thumbnail : thumbnails) {
        // QRect::right() is left + width - 1, hence the + 1: a label at x 10 with width 150 ends
        // at 160. The label counts too, since a fitted picture may be narrower than its square.
        // Without thumbnails the area becomes 0 x 0.
        right = std::max({right, thumbnail.image->geometry().right() + 1, thumbnail.label->geometry().right() + 1});
        bottom = std::max(bottom, thumbnail.label->geometry().bottom() + 1);
    }
    ScrollBox->widget()->resize(right, bottom);
}

void TImageBrowserForm::thumbnailClick(int index)
{
    if (index < 0 || index >= static_cast<int>(thumbnails.size()))
        return;
    const int32_t itemId = thumbnails[static_cast<std::size_t>(index)].itemId;
    ItemPointer shown = folder;
    // A search result has no common folder, so the parent is looked up for the clicked item, and
    // not before the click.
    if (!shown) {
        const ItemPointer item = loadItem(itemId);
        if (item)
            shown = loadParent(*item);
    }
    showInMainWindow(shown.get(), itemId);
}

void TImageBrowserForm::fitPictureControl(PictureControl& control, int size)
{
    // Without a fit the control keeps the geometry it has.
    const std::optional<PictureFit> fit = fitPicture(control.picture.width(), control.picture.height(), size);
    if (!fit)
        return;
    control.setGeometry(control.x() + fit->left, control.y() + fit->top, fit->width, fit->height);
}

void TImageBrowserForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void TImageBrowserForm::placeControls()
{
    Panel1->setGeometry(0, 0, width(), panelHeight);
    TrackBar->setGeometry(sliderMargin, sliderMargin, std::max(0, width() - 2 * sliderMargin),
                          panelHeight - 2 * sliderMargin);
    // Resizing the scroll area is what starts the new grid layout, through eventFilter. The lower
    // bound of 0 covers a window lower than the panel; at the design height it gets 415 - 57 =
    // 358.
    ScrollBox->setGeometry(0, panelHeight, width(), std::max(0, height() - panelHeight));
}

void TImageBrowserForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising. Together
    // with the flag this leaves a window the user has moved where it is.
    if (!centred && !event->spontaneous()) {
        centred = true;
        centreOnMainWindow(*this);
    }
}

bool TImageBrowserForm::eventFilter(QObject* watched, QEvent* event)
{
    // The event is watched, not consumed, so the scroll area still handles its own resize.
    if (watched == ScrollBox && event->type() == QEvent::Resize)
        ScrollBoxResize();
    return QWidget::eventFilter(watched, event);
}

std::unique_ptr<TImageBrowserForm> ImageBrowserWindows::make()
{
    auto form = std::make_unique<TImageBrowserForm>();
    // The QPointer turns null by itself when the window is destroyed, so newest() does not hand
    // out a freed one.
    newestOpen = form.get();
    return form;
}

ImageBrowserWindows& imageBrowsers()
{
    return madeOnFirstUse<ImageBrowserWindows>();
}
