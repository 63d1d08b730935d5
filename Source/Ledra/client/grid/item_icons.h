#pragma once
// The client's side of the items' drawing (item_canvas.h): the pictures of the icon
// ids, and the canvas over a QPainter on which the grid lets an item draw its cells.

#include "Source/Ledra/repository/items/item_canvas.h"

class QImage;
class QPainter;

// The picture of the icon: the kinds' and the overlays from the client's resources
// (":/bitmaps/..."), the 9 x 9 sort marks drawn; loaded on first use and kept until
// the program ends. Null for none.
const QImage* itemIconImage(ItemIcon icon);

class PainterCanvas : public ItemCanvas {
public:
    explicit PainterCanvas(QPainter& painter) : painter(painter) {}

    // In the painter's font.
    int textWidth(const qor::STRING& text) override;
    void drawIcon(int left, int top, ItemIcon icon) override;

private:
    QPainter& painter;
};
