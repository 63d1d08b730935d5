// The layout against a browser engine: each page of compare/ is laid out by Chromium's
// headless shell at 800 px, which reports the border box of every element with an id,
// and by the viewer with real fonts; the boxes agree within a pixel (on the edges that
// an element's data-compare names, all four without one). Our painting of each page and
// the engine's screenshot of it are written into frond_viewer_output/. The pages keep to
// what the layout shares with CSS (every element states its display, no borders, the
// parent's padding keeps margins apart, no text wraps or sizes a box).

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "frond/device.h"
#include "frond/viewer/viewer_box.h"
#include "frond/viewer/viewer_view.h"
#include "qor/xml/css_cascade.h"
#include "qor/xml/parser.h"
#include "tests/frond/viewer/viewer_fixture.h"

namespace {

using frond::XML_VIEWER_BOX;

struct Edges {
    double left, top, right, bottom;
};

const char* const measuringScript =
    "<script>var out = [];"
    "document.querySelectorAll('[id]').forEach(function(e) {"
    "  var r = e.getBoundingClientRect(); out.push(e.id + ' ' + r.left + ' ' + r.top + ' ' + r.right + ' ' + r.bottom);"
    "});"
    "var pre = document.createElement('pre'); pre.id = 'boxes'; pre.textContent = out.join('\\n');"
    "document.body.appendChild(pre);</script>";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, Edges> parseBoxes(const std::string& lines)
{
    std::map<std::string, Edges> boxes;
    std::istringstream in(lines);
    std::string id;
    Edges e{};
    while (in >> id >> e.left >> e.top >> e.right >> e.bottom)
        boxes[id] = e;
    return boxes;
}

// What the browser reports of the page, through a copy with the measuring script.
std::map<std::string, Edges> browserBoxes(const std::string& page, const QTemporaryDir& folder)
{
    std::string copy = page;
    const std::size_t end = copy.rfind("</body>");
    if (end == std::string::npos)
        throw std::invalid_argument("a page without </body>");
    copy.insert(end, measuringScript);
    const std::string copyPath = folder.filePath("page.xhtml").toStdString();
    std::ofstream(copyPath, std::ios::binary) << copy;
    QProcess browser;
    browser.setProcessChannelMode(QProcess::SeparateChannels);
    browser.start("chromium-headless-shell",
                  {"--no-sandbox", "--hide-scrollbars", "--window-size=800,600", "--force-device-scale-factor=1",
                   "--user-data-dir=" + folder.filePath("profile"), "--dump-dom",
                   QString::fromStdString("file://" + copyPath)});
    if (!browser.waitForStarted(10000))
        throw std::runtime_error("chromium-headless-shell does not start (tools/test.sh installs it)");
    browser.waitForFinished(60000);
    const std::string dom = browser.readAllStandardOutput().toStdString();
    const std::size_t open = dom.find("id=\"boxes\">");
    const std::size_t close = dom.find("</pre>", open);
    if (open == std::string::npos || close == std::string::npos)
        throw std::runtime_error("no measurements in the browser's page: " + dom.substr(0, 200));
    const std::size_t start = open + std::string("id=\"boxes\">").size();
    return parseBoxes(dom.substr(start, close - start));
}

struct ViewerBox {
    Edges edges;
    std::string compared; // the edges to compare ("left top right bottom" unless the page says)
};

// The border boxes of the viewer's boxes whose element has an id, with the edges that
// the page's data-compare attribute names.
void viewerBoxes(const XML_VIEWER_BOX& box, std::map<std::string, ViewerBox>& boxes)
{
    if (box.element) {
        const qor::STRING id = box.element->getAttribute("id");
        const qor::STRING compared = box.element->getAttribute("data-compare");
        if (!id.isEmpty())
            boxes[id.getText()] = {{double(box.left + box.marginLeft), double(box.top + box.usedMarginTop),
                                    double(box.right - box.marginRight), double(box.bottom - box.marginBottom)},
                                   compared.isEmpty() ? "left top right bottom" : compared.getText()};
    }
    for (uint32_t i = 0; i < box.items.size(); ++i)
        if (box.items[i].box)
            viewerBoxes(*box.items[i].box, boxes);
    for (uint32_t i = 0; i < box.childBoxes.size(); ++i)
        viewerBoxes(*box.childBoxes[i], boxes);
}

// Our painting of the page and the engine's screenshot of it, side by side in the
// output folder for a person to compare.
void writePictures(const QString& name, const std::string& page, XML_VIEWER_BOX& root, frond::Device& device,
                   QImage& surface, const QTemporaryDir& folder)
{
    QDir().mkpath("frond_viewer_output");
    const QString base = "frond_viewer_output/" + QFileInfo(name).completeBaseName();
    surface = QImage(800, 600, QImage::Format_RGB32);
    surface.setDotsPerMeterX(3780);
    surface.setDotsPerMeterY(3780);
    surface.fill(Qt::white);
    frond::Device painter(surface);
    root.drawBox(painter, frond::FixedViewerView());
    EXPECT_TRUE(surface.save(base + "-viewer.png"));
    const std::string path = folder.filePath("original.xhtml").toStdString();
    std::ofstream(path, std::ios::binary) << page;
    QProcess browser;
    browser.start("chromium-headless-shell",
                  {"--no-sandbox", "--hide-scrollbars", "--window-size=800,600", "--force-device-scale-factor=1",
                   "--user-data-dir=" + folder.filePath("profile"),
                   "--screenshot=" + QFileInfo(base + "-chromium.png").absoluteFilePath(),
                   QString::fromStdString("file://" + path)});
    browser.waitForFinished(60000);
    EXPECT_TRUE(QFileInfo::exists(base + "-chromium.png")) << "no screenshot of " << name.toStdString();
    (void)device;
}

// The text of the page's first style element.
std::string styleSheetOf(const qor::xml::Element* node)
{
    if (node->getLocalName() == "style")
        return node->getValue(qor::xml::plainOutput).getText();
    for (uint32_t i = 0; i < node->getNumObjects(); ++i) {
        const std::string found = styleSheetOf(node->getElement(i));
        if (!found.empty())
            return found;
    }
    return "";
}

TEST(ViewerBrowserComparison, BorderBoxesAgreeWithChromium)
{
    const QDir pages(QStringLiteral(LEDRA_SOURCE_DIR "/tests/frond/viewer/compare"));
    const QStringList names = pages.entryList({"*.xhtml"}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 6) << pages.path().toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const std::string page = readFile(pages.filePath(name).toStdString());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        std::map<std::string, Edges> expected;
        ASSERT_NO_THROW(expected = browserBoxes(page, folder));
        ASSERT_FALSE(expected.empty());

        std::istringstream in(page);
        qor::xml::Parser parser(in, qor::STRING("page.xhtml"));
        std::unique_ptr<qor::xml::Document> document = parser.readFile(true);
        document->readCss(qor::STRING(styleSheetOf(document.get()).c_str()), false);
        document->computeStyles(document.get(), qor::css::screenMedium);
        QImage surface(8, 8, QImage::Format_RGB32);
        surface.setDotsPerMeterX(3780);
        surface.setDotsPerMeterY(3780);
        frond::Device device(surface);
        frond::XML_VIEWER_BOX_PTR root = frond_viewer_test::buildTree(device, *document);
        frond_viewer_test::layOut(device, *root, 800);
        std::map<std::string, ViewerBox> laidOut;
        viewerBoxes(*root, laidOut);

        for (const auto& [id, browser] : expected) {
            SCOPED_TRACE(id);
            ASSERT_EQ(laidOut.count(id), 1u);
            const Edges& ours = laidOut[id].edges;
            const std::string& compared = laidOut[id].compared;
            const struct {
                const char* name;
                double ours, browser;
            } edges[] = {{"left", ours.left, browser.left},
                         {"top", ours.top, browser.top},
                         {"right", ours.right, browser.right},
                         {"bottom", ours.bottom, browser.bottom}};
            for (const auto& edge : edges) {
                if (compared.find(edge.name) != std::string::npos) {
                    EXPECT_NEAR(edge.ours, edge.browser, 1.0) << edge.name;
                }
            }
        }
        writePictures(name, page, *root, device, surface, folder);
    }
}

} // namespace
