#pragma once
// The arithmetic of the image browser's grid of thumbnails: cells thumbSize wide and
// thumbSize + 20 high, filled row by row, and a picture fitted into the square of its
// cell, centred across and standing on the square's bottom. No widgets, so that it is
// held against its numbers alone.

#include <optional>

// A caption's height below its square.
constexpr int thumbnailCaptionHeight = 20;

// The top left corner of a cell.
struct CellPlace {
    int x = 0;
    int y = 0;
};
CellPlace cellPlace(int column, int row, int size);

// The next cell after (column, row) in an area of that width: the same row while one
// more cell would still end within the width, else the first of the next row.
void advanceCell(int& column, int& row, int areaWidth, int size);

// Where a picture of its own width and height goes within a square of the size: the
// shift right and down from the square's corner and the shown width and height, each
// truncated to whole pixels. Nothing for a picture without width or height.
struct PictureFit {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
std::optional<PictureFit> fitPicture(int pictureWidth, int pictureHeight, int size);
