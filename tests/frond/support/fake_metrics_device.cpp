/*
 * Computes text sizes by counting characters and multiplying by a width taken from the font's
 * pixel height, and keeps the drawn texts for the tests.
 */
#include "tests/frond/support/fake_metrics_device.h"

#include <QFontInfo>

#include <cmath>

namespace frond_test {

namespace {

// A font set in points has a pixelSize() of -1, so QFontInfo supplies the size.
int pixelSizeOf(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize(); }

} // namespace

QSize FakeMetricsDevice::lineExtent(const QString& line)
{
    // Rounded up to whole pixels: 3 characters at 15 px with no extra are 22.5, giving 23.
    return {static_cast<int>(std::ceil(lineAdvance(line))), pixelSizeOf(drawingFont())};
}

double FakeMetricsDevice::lineAdvance(const QString& line)
{
    // Characters, not UTF-16 units: a pair of surrogates is one.
    qsizetype characters = 0;
    // A low surrogate is skipped only after a high one, so a stray half still counts.
    for (qsizetype i = 0; i < line.size(); ++i)
        if (!line[i].isLowSurrogate() || i == 0 || !line[i - 1].isHighSurrogate())
            ++characters;
    return static_cast<double>(characters) * (pixelSizeOf(drawingFont()) / 2.0 + getTextCharacterExtra());
}

void FakeMetricsDevice::textDrawn(const QString& text, QPoint topLeft)
{
    texts.push_back({text, topLeft, font()});
}

} // namespace frond_test
