// Measuring words as a layout does: the device's getTextExtent of 100,000 generated
// words (ASCII, and accented in Windows-1252 and in UTF-8) in DejaVu Sans at 14 px on
// an image, against QFontMetricsF::horizontalAdvance of the same words as ready
// QStrings. The difference is the cost of the text conversion, the cut and the
// device's metrics lookup, which must not dominate the measuring itself.

#include "bench/bench_timing.h"

#include "frond/device.h"
#include "frond/text.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int wordCount = 100000;

// Words of 2 to 12 letters; every third ASCII, every third with Windows-1252 accents,
// every third with the same accents in UTF-8.
std::vector<qor::STRING> generatedWords()
{
    static const char* const latin1Accents[] = {"\xE9", "\xE8", "\xE0", "\xFC", "\xF6", "\xE7", "\xF1", "\xDF"};
    static const char* const utf8Accents[] = {"\xC3\xA9", "\xC3\xA8", "\xC3\xA0", "\xC3\xBC",
                                              "\xC3\xB6", "\xC3\xA7", "\xC3\xB1", "\xC3\x9F"};
    std::mt19937 random(106);
    std::vector<qor::STRING> words;
    words.reserve(wordCount);
    for (int i = 0; i < wordCount; ++i) {
        const int kind = i % 3;
        const int letters = 2 + static_cast<int>(random() % 11);
        std::string bytes;
        for (int k = 0; k < letters; ++k) {
            if (kind != 0 && random() % 4 == 0)
                bytes += (kind == 1 ? latin1Accents : utf8Accents)[random() % 8];
            else
                bytes += static_cast<char>('a' + random() % 26);
        }
        qor::STRING word(bytes.c_str());
        word.setCharSet(kind == 0 ? qor::STRING::asciiCharSet
                        : kind == 1 ? qor::STRING::ansiCharSet
                                    : qor::STRING::utf8CharSet);
        words.push_back(word);
    }
    return words;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QImage image(200, 50, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    frond::Device device(image);
    frond::Font font;
    font.logFont().height = -14;
    font.logFont().setFaceName("DejaVu Sans");
    font.create();
    device.setFont(font);
    if (QFontInfo(font.handle()).family() != QLatin1String("DejaVu Sans")) {
        std::fprintf(stderr, "DejaVu Sans is not installed (fonts-dejavu-core)\n");
        return 1;
    }

    const std::vector<qor::STRING> words = generatedWords();
    std::vector<QString> ready;
    ready.reserve(words.size());
    for (const qor::STRING& word : words)
        ready.push_back(frond::toQString(word));
    const QFontMetricsF metrics(font.handle(), &image);

    long ours = 0;
    long peer = 0;
    const std::vector<bench::Side> sides = {
        {"getTextExtent", "each word's STRING, its byte length",
         [&] {
             ours = 0;
             for (const qor::STRING& word : words)
                 ours += device.getTextExtent(word, word.getLength()).width();
         }},
        {"horizontalAdvance", "QFontMetricsF: the same words as ready QStrings, rounded up",
         [&] {
             peer = 0;
             for (const QString& word : ready)
                 peer += static_cast<long>(std::ceil(metrics.horizontalAdvance(word)));
         }},
    };
    bench::printLoadAverage();
    const std::vector<bench::Stats> stats = bench::compare(sides);
    bench::expectSame(ours, peer, "the summed widths");
    bench::printComparison("100,000 words in DejaVu Sans at 14 px (a third ASCII, a third Windows-1252, a third UTF-8)",
                           sides, stats);
    return 0;
}
