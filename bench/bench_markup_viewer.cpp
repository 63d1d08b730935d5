// The markup viewer's layout against a browser engine's: a generated, well-formed 1 MB
// XHTML page (headings, paragraphs with spans, nested lists, floats, inline-blocks)
// with one style sheet in DejaVu Sans. Ours: the box tree built once, then the layout
// at 800 and at 799 px in turn. The peer, in the same run: Chromium's headless shell
// on the same page, whose script lays it out at a new body width in turn (style.width,
// then offsetHeight) and writes its times into the page it dumps. Also our time from
// the file's bytes to the first layout.

#include "bench/bench_timing.h"

#include "frond/device.h"
#include "frond/viewer/viewer_box.h"
#include "qor/xml/css_cascade.h"
#include "qor/xml/node.h"
#include "qor/xml/parser.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int layoutRounds = 11;

const char* const styleSheet = "html, body { display: block; margin: 0; font-family: 'DejaVu Sans'; font-size: 14px; "
                               "line-height: 17px }\n"
                               "head, style, script { display: none }\n"
                               "h1, h2, p, div, ul { display: block }\n"
                               "h1 { font-size: 24px; line-height: 29px; margin-top: 12px; margin-bottom: 8px }\n"
                               "h2 { font-size: 18px; line-height: 22px; margin-top: 10px; margin-bottom: 6px }\n"
                               "p { margin-top: 6px; margin-bottom: 6px }\n"
                               "ul { padding-left: 24px }\n"
                               "li { display: list-item }\n"
                               "span, b, i { display: inline }\n"
                               "b { font-weight: bold }\n"
                               "i { font-style: italic }\n"
                               ".note { float: right; width: 160px; padding: 4px; margin-left: 8px }\n"
                               ".tag { display: inline-block; padding: 2px; margin-right: 4px }\n";

std::string generatedPage(std::size_t bytes)
{
    std::mt19937 random(110);
    static const char* const words[] = {"layout", "viewer", "document", "version", "folder", "the",   "of",
                                        "a",      "text",   "line",     "width",   "box",    "float", "margin",
                                        "ledra",  "item",   "storage",  "checksum", "user",  "rights"};
    auto word = [&] { return std::string(words[random() % std::size(words)]); };
    auto sentence = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += ' ';
            const unsigned kind = random() % 12;
            if (kind == 0)
                text += "<b>" + word() + "</b>";
            else if (kind == 1)
                text += "<i>" + word() + " " + word() + "</i>";
            else if (kind == 2)
                text += "<span>" + word() + "</span>";
            else
                text += word();
        }
        return text;
    };
    std::string page = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><style>") +
                       styleSheet + "</style></head><body>";
    for (int section = 0; page.size() < bytes; ++section) {
        page += "<h1>Section " + std::to_string(section) + "</h1>";
        for (int part = 0; part < 4; ++part) {
            page += "<h2>" + sentence(4) + "</h2>";
            if (part % 2 == 0)
                page += "<div class=\"note\">" + sentence(12) + "</div>";
            for (int p = 0; p < 3; ++p)
                page += "<p>" + sentence(60 + static_cast<int>(random() % 60)) + "</p>";
            page += "<p>";
            for (int t = 0; t < 6; ++t)
                page += "<span class=\"tag\">" + word() + "</span>";
            page += "</p><ul>";
            for (int li = 0; li < 4; ++li) {
                page += "<li>" + sentence(10);
                if (li == 1)
                    page += "<ul><li>" + sentence(8) + "</li><li>" + sentence(8) + "</li></ul>";
                page += "</li>";
            }
            page += "</ul>";
        }
    }
    return page + "</body></html>\n";
}

// Chromium's layout times of the page, in seconds, from the script it runs.
std::vector<double> browserLayoutTimes(const std::string& page, const QTemporaryDir& folder)
{
    std::string copy = page;
    const std::string script = "<script>var times = []; var b = document.body; b.offsetHeight;"
                               "for (var i = 0; i != " + // no "<" in the XHTML page
                              
                               std::to_string(layoutRounds) +
                               "; ++i) { var t = performance.now(); b.style.width = (i % 2 ? 800 : 799) + 'px';"
                               " b.offsetHeight; times.push((performance.now() - t) / 1000); }"
                               "var pre = document.createElement('pre'); pre.id = 'times';"
                               " pre.textContent = times.join(' '); b.appendChild(pre);</script>";
    copy.insert(copy.rfind("</body>"), script);
    const std::string path = folder.filePath("page.xhtml").toStdString();
    std::ofstream(path, std::ios::binary) << copy;
    QProcess browser;
    browser.start("chromium-headless-shell",
                  {"--no-sandbox", "--hide-scrollbars", "--window-size=800,600", "--force-device-scale-factor=1",
                   "--user-data-dir=" + folder.filePath("profile"), "--dump-dom",
                   QString::fromStdString("file://" + path)});
    if (!browser.waitForStarted(10000) || !browser.waitForFinished(300000))
        return {};
    const std::string dom = browser.readAllStandardOutput().toStdString();
    const std::size_t open = dom.find("id=\"times\">");
    if (open == std::string::npos) {
        std::fprintf(stderr, "%s\n", browser.readAllStandardError().right(2000).constData());
        std::fprintf(stderr, "dom of %zu bytes: %s\n", dom.size(), dom.substr(dom.size() > 300 ? dom.size() - 300 : 0).c_str());
        return {};
    }
    std::istringstream in(dom.substr(open + 11, dom.find("</pre>", open) - open - 11));
    std::vector<double> times;
    for (double t; in >> t;)
        times.push_back(t);
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    bench::printLoadAverage();

    const std::string page = generatedPage(1 << 20);
    QImage surface(8, 8, QImage::Format_RGB32);
    surface.setDotsPerMeterX(3780);
    surface.setDotsPerMeterY(3780);
    frond::Device device(surface);

    std::unique_ptr<qor::xml::Document> document;
    frond::XML_VIEWER_BOX_PTR root;
    const double first = bench::seconds([&] {
        std::istringstream in(page);
        qor::xml::Parser parser(in, qor::STRING("page.xhtml"));
        document = parser.readFile(true);
        document->readCss(qor::STRING(styleSheet), false);
        document->computeStyles(document.get(), qor::css::screenMedium);
        root = frond::XML_VIEWER_BOX_PTR(new frond::XML_VIEWER_BOX());
        root->buildBoxes(device, document->getRoot(), nullptr);
        frond::layoutToFit(device, *root, 800, 800, 600);
    });
    std::vector<double> ours;
    for (int i = 0; i < layoutRounds; ++i) {
        const int width = i % 2 ? 800 : 799;
        ours.push_back(bench::seconds([&] { frond::layoutToFit(device, *root, width, width, 600); }));
    }

    QTemporaryDir folder;
    const std::vector<double> peer = browserLayoutTimes(page, folder);
    if (peer.empty()) {
        std::fprintf(stderr, "chromium-headless-shell gave no layout times (tools/test.sh installs it)\n");
        return 1;
    }
    const bench::Stats oursStats = bench::statsOf(ours);
    const bench::Stats peerStats = bench::statsOf(peer);
    std::printf("layout of a %zu-byte XHTML page at 800 and 799 px in turn, %d layouts each side\n", page.size(),
                layoutRounds);
    std::printf("  %-28s %-34s\n", "ours (layout)", bench::spread(oursStats).c_str());
    std::printf("  %-28s %-34s  ratio ours/chromium %.3g\n", "chromium-headless-shell", bench::spread(peerStats).c_str(),
                oursStats.median / peerStats.median);
    std::printf("  %-28s %.4g s (parse, cascade, build, first layout)\n", "ours from the bytes", first);
    return 0;
}
