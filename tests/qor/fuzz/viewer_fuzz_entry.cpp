/*
 * Lays out and paints the input as a styled XML document and checks that layout is stable. Bytes
 * before the first NUL are the markup, those after it a style sheet. Styles are computed before
 * the box tree is built, and that one tree is then laid out at several widths, so each width
 * starts from what the last one left. A hash over the coordinates shows whether a second layout
 * gives the same result, and the document's text must be unchanged at the end.
 */
#include "viewer_fuzz_entry.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "frond/viewer/viewer_box.h"
#include "frond/viewer/viewer_view.h"
#include "fuzz_entry.h"
#include "qor/xml/css_cascade.h"
#include "qor/xml/node.h"
#include "qor/xml/parser.h"
#include "tests/frond/support/fake_metrics_device.h"

namespace qor_fuzz {

namespace {

// Every coordinate of the laid-out tree folded into one number.
uint64_t layoutHash(const frond::XML_VIEWER_BOX& box, uint64_t hash)
{
    // Each value is mixed into the running hash before the multiplication, so the order of the
    // values counts as well as the values themselves.
    auto mix = [&hash](int64_t value) { hash = (hash ^ static_cast<uint64_t>(value)) * 1099511628211ull; };
    for (int32_t value : {box.left, box.top, box.right, box.bottom, box.contentWidth})
        mix(value);
    for (uint32_t l = 0; l < box.lines.size(); ++l) {
        const frond::XML_LINE& line = box.lines[l];
        for (int32_t value : {line.x, line.y, line.usedWidth, line.height})
            mix(value);
        for (uint32_t c = 0; c < line.chunks.size(); ++c) {
            const frond::XML_LINE_CHUNK& chunk = line.chunks[c];
            for (int32_t value : {chunk.x, chunk.y, chunk.width, chunk.start, chunk.length})
                mix(value);
            // Only chunks with text are tested: with a text of 10 characters, start 7 and length 3
            // pass, length 4 does not.
            if (chunk.text)
                check(chunk.start >= 0 && chunk.start + chunk.length <= chunk.text->getLength(), "chunk inside its text");
        }
    }
    // An item may have no box and is then left out, while child boxes are followed without a test.
    for (uint32_t i = 0; i < box.items.size(); ++i)
        if (box.items[i].box)
            hash = layoutHash(*box.items[i].box, hash);
    for (uint32_t i = 0; i < box.childBoxes.size(); ++i)
        hash = layoutHash(*box.childBoxes[i], hash);
    // The hash is passed down and handed back, so each box continues from the one before it.
    return hash;
}

} // namespace

int layOutViewerInput(const uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find('\0');
    std::istringstream markup(bytes.substr(0, split));
    qor::xml::Parser parser(markup, qor::STRING("fuzz.xml"));
    std::unique_ptr<qor::xml::Document> document = parser.readFile(true);
    // Without a NUL the whole input is markup and no extra sheet is read.
    if (split != std::string::npos) {
        const std::string sheet = bytes.substr(split + 1);
        qor::STRING text;
        text.assignText(sheet.data(), static_cast<int>(sheet.size()));
        document->readCss(text, false);
    }
    document->computeStyles(document.get(), qor::css::screenMedium);
    // Markup without a root element leaves nothing to build boxes from.
    if (!document->getRoot())
        return 0;
    // Taken after the styles are computed, so the comparison at the end covers only building,
    // layout and painting.
    const std::string before = document->generateDoc().getText();

    QImage surface(8, 8, QImage::Format_RGB32);
    surface.setDotsPerMeterX(3780);
    surface.setDotsPerMeterY(3780);
    frond_test::FakeMetricsDevice device(surface);
    frond::XML_VIEWER_BOX_PTR root(new frond::XML_VIEWER_BOX());
    root->buildBoxes(device, document->getRoot(), nullptr);
    int fitted = 0;
    for (int32_t width : {1, 300, 800}) {
        try {
            const int32_t used = frond::layoutToFit(device, *root, width, width, 600);
            const uint64_t first = layoutHash(*root, 14695981039346656037ull);
            // The viewport widened with the width.
            check(frond::layoutToFit(device, *root, used, used, 600, 0) == used, "a layout that fitted fits again");
            check(layoutHash(*root, 14695981039346656037ull) == first, "a layout repeats itself");
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(Qt::white);
            frond_test::FakeMetricsDevice painter(picture);
            frond::FixedViewerView view; // scrolled a little, with frames
            view.x = 3;
            view.y = 20;
            view.width = 64;
            view.height = 48;
            view.frames = true;
            root->drawBox(painter, view);
            // Reached only when layout and painting both end without a ResizeException, so the
            // result runs from 0 to 3.
            ++fitted;
        } catch (const frond::ResizeException&) {
            // Wider than the widening goes: the window shows what it has.
        }
    }
    check(document->generateDoc().getText() == before, "building and layout leave the document as it was");
    return fitted;
}

} // namespace qor_fuzz

#ifdef LEDRA_FUZZ_TARGET
// libFuzzer calls this once before the first input, which gives Qt its application object before
// any image or font is used.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Must come before the application is constructed, because Qt chooses its platform plugin
    // then; "offscreen" needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static, so the application outlives this function and is there for every input.
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qor_fuzz::layOutViewerInput(data, size);
    return 0;
}
#endif
