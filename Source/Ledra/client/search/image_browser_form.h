#pragma once
// TImageBrowserForm: the JPEG and bitmap pictures of a folder, or of a search result,
// as a grid of thumbnails with their names in a scrolling window; the slider at the
// top sets the edge of a thumbnail's square, and a click on a thumbnail shows its item
// in the main window. Every opening makes a window of its own, without parent, which
// is freed when it closes; the client's browser windows (imageBrowsers()) name the
// newest one still open.
//
// A thumbnail keeps its picture reduced to at most pictureEdgeLimit pixels on its
// longer side (the slider's maximum), read scaled by QImageReader: what it shows is
// the same at every slider position, and a folder of camera pictures does not hold
// them all in full.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Source/Ledra/repository/items/item.h"
#include "qor/string.h"

class QLabel;
class QScrollArea;
class QSlider;
class THE_FILE;

// The image control of a thumbnail: its picture stretched over the control, and a
// click handed on.
class PictureControl : public QWidget {
public:
    explicit PictureControl(QWidget* parent);

    QImage picture;
    // The index of the thumbnail in its window.
    int tag = 0;
    std::function<void(int tag)> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// One shown thumbnail.
struct ThumbNailViewer {
    int32_t itemId = 0;
    PictureControl* image = nullptr;
    QLabel* label = nullptr;
};

class TImageBrowserForm : public QWidget {
public:
    static constexpr int designWidth = 589;
    static constexpr int designHeight = 415;
    static constexpr int panelHeight = 57;
    static constexpr int smallestThumbnail = 50;
    static constexpr int largestThumbnail = 1000;
    static constexpr int thumbnailStep = 50;
    static constexpr int firstThumbnail = 150;
    // The longest side of a kept picture.
    static constexpr int pictureEdgeLimit = largestThumbnail;

    TImageBrowserForm();
    ~TImageBrowserForm() override;

    QWidget* Panel1;
    QSlider* TrackBar;
    QScrollArea* ScrollBox;

    std::vector<ThumbNailViewer> thumbnails; // in the order added
    int32_t thumbSize = firstThumbnail;
    int32_t column = 0; // where the next thumbnail goes
    int32_t row = 0;
    // The folder shown; none for a search result.
    ItemPointer folder;

    // Adds one thumbnail of the item: the picture given, or without one the picture
    // file at the path the text names, which must end in ".jpg" or ".bmp" in any case.
    // Its caption is the text after its last '/'. False, and nothing added, for a path
    // of another kind, a file that does not read as a picture and a picture without
    // width or height.
    bool addPicture(int32_t itemId, const qor::STRING& text, const QImage* picture);
    // Adds the stored current version of a file item of MIME type "image/jpeg" or
    // "image/bmp", captioned with its display name; false for other types and for a
    // version that does not read as a picture. The errors of getStoragePath.
    bool addFileVersion(THE_FILE& file);

    // The slider moved: its position becomes the size, and the grid is laid out again.
    void TrackBarChange();
    // Lays every thumbnail out again from the first cell, in the order added.
    void ScrollBoxResize();
    // Shows the thumbnail's folder (for a search result its item's parent) in the main
    // window with the item selected and the history pushed.
    void thumbnailClick(int index);

    // Sizes and moves the control, placed at its square's corner, to its picture
    // fitted into the square (thumbnail_layout.h); nothing without a picture.
    static void fitPictureControl(PictureControl& control, int size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panel along the top with the slider across it, the scroll area below.
    void placeControls();
    void placeThumbnail(const ThumbNailViewer& thumbnail);
    // The thumbnails' area grows to hold them all.
    void fitContents();
    bool centred = false;
};

// The client's image browser windows: each opening makes one of its own.
class ImageBrowserWindows {
public:
    // A new window, the newest from now on. The caller frees it when it shows nothing;
    // once shown, its close frees it.
    std::unique_ptr<TImageBrowserForm> make();
    // The newest window still open, or null.
    TImageBrowserForm* newest() const { return newestOpen.data(); }

private:
    QPointer<TImageBrowserForm> newestOpen;
};

// The client's one record of its image browser windows, made on first use
// (core/client_forms.h).
ImageBrowserWindows& imageBrowsers();

// Whether addPicture reads the path as a picture file: it ends in ".jpg" or ".bmp" in
// any case.
bool isPicturePath(const qor::STRING& path);

// The picture in the file, read as the format ("jpg", "bmp") and reduced while it is
// read to at most edgeLimit pixels on its longer side; a null image when the file does
// not read as one.
QImage readReducedPicture(const QString& path, const char* format, int edgeLimit);
