// The client's side of the items' drawing: every icon id has its picture, and the
// canvas over a painter puts a picture where the item asks and measures in the
// painter's font.

#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <set>

#include "Source/Ledra/client/grid/item_icons.h"

namespace {

// Checks the pictures behind the icon ids and the canvas that draws them. itemIconImage must give
// one lasting image of the right size for each listed id and null for none; PainterCanvas must put
// that image, pixel for pixel, at the given corner and measure text as the painter's font does.
// The drawing is compared with an expected picture composed here by QPainter alone.
TEST(ItemIcons, EveryIconHasItsPicture)
{
    const struct {
        ItemIcon icon;
        int size;
    } icons[] = {
        {ItemIcon::root, 16},           {ItemIcon::folder, 16},         {ItemIcon::personalFolder, 16},
        {ItemIcon::bookmarkFolder, 16}, {ItemIcon::companyFolder, 16},  {ItemIcon::xsltFolder, 16},
        {ItemIcon::templateFolder, 16}, {ItemIcon::syncFolder, 16},     {ItemIcon::sourceFolder, 16},
        {ItemIcon::releaseFolder, 16},  {ItemIcon::folderReference, 16}, {ItemIcon::file, 16},
        {ItemIcon::reserved, 16},       {ItemIcon::languageDocument, 16}, {ItemIcon::taskList, 16},
        {ItemIcon::task, 16},           {ItemIcon::personalTrash, 16},  {ItemIcon::sortAscending, 9},
        {ItemIcon::sortDescending, 9},
    };
    // A cache key identifies an image's data and not its look: two images loaded from the same
    // picture have different keys. The set therefore finds ids that share one image, while the
    // pixel comparisons below the loop cover two pairs that must also look different.
    std::set<qint64> pictures;
    for (const auto& i : icons) {
        SCOPED_TRACE(static_cast<int>(i.icon));
        const QImage* image = itemIconImage(i.icon);
        ASSERT_NE(image, nullptr);
        // A QImage whose resource is not found is null and has the size 0 x 0, so the size check
        // catches it.
        EXPECT_EQ(image->size(), QSize(i.size, i.size)) << "the resource is linked in";
        EXPECT_EQ(itemIconImage(i.icon), image) << "one image per icon";
        EXPECT_TRUE(pictures.insert(image->cacheKey()).second);
    }
    EXPECT_NE(*itemIconImage(ItemIcon::sortAscending), *itemIconImage(ItemIcon::sortDescending));
    EXPECT_NE(*itemIconImage(ItemIcon::folder), *itemIconImage(ItemIcon::templateFolder));
    EXPECT_EQ(itemIconImage(ItemIcon::none), nullptr);
}

TEST(ItemIcons, ThePainterCanvasDrawsTheIconAtItsCornerAndMeasuresInThePaintersFont)
{
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // QImage shares its data until one side is written to; painting detaches image and leaves this
    // copy white.
    const QImage blank = image;
    QPainter painter(&image);
    PainterCanvas canvas(painter);
    canvas.drawIcon(10, 7, ItemIcon::none);
    EXPECT_EQ(canvas.textWidth("report.txt"), QFontMetrics(painter.font()).horizontalAdvance(QStringLiteral("report.txt")));
    painter.end();
    EXPECT_EQ(image, blank) << "nothing for none";

    // The canvas made above is used again, so it has to work with the painter's present state and
    // keep nothing from before end().
    painter.begin(&image);
    canvas.drawIcon(10, 7, ItemIcon::file);
    painter.end();
    const QImage& file = *itemIconImage(ItemIcon::file);
    // Icons may have transparent pixels, so the expected picture is the icon drawn over white and
    // not the icon itself. Both sides are ARGB32, which lets them be compared directly.
    EXPECT_EQ(image.copy(10, 7, 16, 16).convertToFormat(QImage::Format_ARGB32),
              [&] {
                  QImage expected(16, 16, QImage::Format_ARGB32);
                  expected.fill(Qt::white);
                  QPainter over(&expected);
                  over.drawImage(0, 0, file);
                  return expected;
              }());
    // The icon covers x 10 to 25 and y 7 to 22. These are the nearest pixels to the left, above,
    // to the right (10 + 16) and below (7 + 16).
    for (const auto& [x, y] : {std::pair{9, 7}, {10, 6}, {26, 7}, {10, 23}})
        EXPECT_EQ(QColor(image.pixel(x, y)), QColor(Qt::white)) << x << "," << y;
}

} // namespace
