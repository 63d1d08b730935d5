/*
 * Places square thumbnail cells and scales pictures into them with plain integer and
 * floating-point arithmetic.
 */
#include "Source/Ledra/client/search/thumbnail_layout.h"

CellPlace cellPlace(int column, int row, int size) { return {column * size, row * (size + thumbnailCaptionHeight)}; }

void advanceCell(int& column, int& row, int areaWidth, int size)
{
    // With size 100 and width 350, column 1 advances to 2 (300 fits), but column 2 wraps (400 does
    // not).
    if (areaWidth < (column + 2) * size) {
        column = 0;
        ++row;
    } else {
        ++column;
    }
}

std::optional<PictureFit> fitPicture(int pictureWidth, int pictureHeight, int size)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return std::nullopt;
    const double ratio = double(pictureWidth) / double(pictureHeight);
    double width = 0;
    double height = 0;
    // True for ratios from 1 up: 400 x 300 in 100 gives 100 x 75, top 25.
    if (size >= size / ratio) {
        width = size;
        height = size / ratio;
    } else {
        height = size;
        width = size * ratio;
    }
    PictureFit fit;
    fit.width = static_cast<int>(width);
    fit.height = static_cast<int>(height);
    // From the truncated size, so that the picture ends exactly on the square's bottom.
    fit.top = size - fit.height;
    fit.left = (size - fit.width) / 2;
    return fit;
}
