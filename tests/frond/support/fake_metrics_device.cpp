#include "tests/frond/support/fake_metrics_device.h"

#include <QFontInfo>

#include <cmath>

namespace frond_test {

QSize FakeMetricsDevice::lineExtent(const QString& line)
{
    const QFont& font = drawingFont();
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    // Characters, not UTF-16 units: a pair of surrogates is one.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (!line[i].isLowSurrogate() || i == 0 || !line[i - 1].isHighSurrogate())
            ++characters;
    const double width = static_cast<double>(characters) * (pixels / 2.0 + getTextCharacterExtra());
    return {static_cast<int>(std::ceil(width)), pixels};
}

void FakeMetricsDevice::textDrawn(const QString& text, QPoint topLeft)
{
    texts.push_back({text, topLeft, font()});
}

} // namespace frond_test
