// The markup viewer against a browser engine's layout and against Qt's rich text: a
// generated, well-formed 1 MB XHTML page (headings, paragraphs with spans, nested
// lists, floats, inline-blocks, a table of 500 rows of 5 cells) with one style sheet
// in DejaVu Sans.
// - Layout: the box tree built once, then the layout at 800 and at 799 px in turn;
//   the peer, in the same run, Chromium's headless shell on the same page, whose
//   script lays it out at a new body width in turn (style.width, then offsetHeight)
//   and writes its times into the page it dumps.
// - From the bytes and painting: (a) parsing, styles, build and layout at 800 px and
//   (b) painting the whole document page by page into one 800 x 600 image, against the
//   same page in a QTextDocument (setDefaultStyleSheet, setHtml, setTextWidth(800) and
//   its size; drawContents page by page into the same image).
// - Scrolling and resizing in the window: the viewer window at 800 x 600 showing the
//   page, 200 line steps down each painted, and 20 resizes between 800 and 780 px each
//   laid out and painted, against a QTextBrowser with the same HTML scrolled 20 px a
//   step and resized alike, painted.
// - Typing in the window: 200 characters typed one by one at the end of a paragraph in
//   the middle of the page, each key's handling and repaint timed (the keys that
//   overflow their line lay the document out again and are reported apart), against a
//   QTextEdit holding the same HTML with its cursor at the end of the same text.

#include "bench/bench_timing.h"

#include "frond/device.h"
#include "frond/viewer/tavelor_child.h"
#include "frond/viewer/viewer_box.h"
#include "frond/window_host.h"
#include "frond/viewer/viewer_view.h"
#include "qor/xml/css_cascade.h"
#include "qor/xml/node.h"
#include "qor/xml/parser.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Generates one XHTML page and times the viewer on it against Chromium and Qt's text classes. main
// hands the same text to scrollingAndResizing and typing, which each parse a document of their own
// and drive a live window. It then lays out a box tree without a window and sets the times beside
// those that Chromium's script leaves in its dumped page; without these the program ends before
// the last two comparisons. The painting comparison uses the box tree and the text document that
// the building comparison left behind, so the two must stay in this order.
constexpr int layoutRounds = 11;

// The text goes unescaped into the page's style element and separately to readCss and to Qt's
// default style sheet. It must stay free of "<" and "&", which would break the well-formed page.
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
                               ".tag { display: inline-block; padding: 2px; margin-right: 4px }\n"
                               "table { display: table } tr { display: table-row } td { display: table-cell }\n";

// Adds whole sections until the size is reached, then the table, so the page comes out somewhat
// larger than asked.
std::string generatedPage(std::size_t bytes)
{
    // The fixed seed gives the same page on each run of the same build, so figures of different
    // runs can be compared.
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
            // Three kinds of twelve are marked up, so about a quarter of the draws become inline
            // elements. count is the number of draws, not of words, since an italic draw adds two.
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
    // The size is tested once per section, so a section that has been started is completed.
    for (int section = 0; page.size() < bytes; ++section) {
        page += "<h1>Section " + std::to_string(section) + "</h1>";
        for (int part = 0; part < 4; ++part) {
            page += "<h2>" + sentence(4) + "</h2>";
            // Parts 0 and 2 of a section get a floated note just before their paragraphs, whose
            // lines then have to run around it.
            if (part % 2 == 0)
                page += "<div class=\"note\">" + sentence(12) + "</div>";
            for (int p = 0; p < 3; ++p)
                page += "<p>" + sentence(60 + static_cast<int>(random() % 60)) + "</p>";
            // This paragraph ends in a span and not in text, so textParagraphs passes over it.
            page += "<p>";
            for (int t = 0; t < 6; ++t)
                page += "<span class=\"tag\">" + word() + "</span>";
            page += "</p><ul>";
            for (int li = 0; li < 4; ++li) {
                page += "<li>" + sentence(10);
                // The second entry of a list holds a nested list of two entries.
                if (li == 1)
                    page += "<ul><li>" + sentence(8) + "</li><li>" + sentence(8) + "</li></ul>";
                page += "</li>";
            }
            page += "</ul>";
        }
    }
    page += "<table>";
    for (int row = 0; row < 500; ++row) {
        page += "<tr>";
        // The running number makes the cells distinct, from 0 up to 499 * 5 + 4 = 2499.
        for (int cell = 0; cell < 5; ++cell)
            page += "<td>" + word() + " " + std::to_string(row * 5 + cell) + "</td>";
        page += "</tr>";
    }
    return page + "</table></body></html>\n";
}

// Keeps a document together with the boxes built from it. When a Viewer is destroyed its members
// go in reverse order, so root is released before document; keep the two in this order.
struct Viewer {
    std::unique_ptr<qor::xml::Document> document;
    frond::XML_VIEWER_BOX_PTR root;
};

// Does the whole way from text to layout, and the order is fixed: the styles are computed on the
// parsed nodes, the boxes are built from the styled nodes, and only then can they be laid out. The
// parser and its stream end with the call, while the document and the boxes move out with the
// result.
Viewer layOutFromBytes(const std::string& page, frond::Device& device)
{
    Viewer viewer;
    std::istringstream in(page);
    qor::xml::Parser parser(in, qor::STRING("page.xhtml"));
    viewer.document = parser.readFile(true);
    viewer.document->readCss(qor::STRING(styleSheet), false);
    viewer.document->computeStyles(viewer.document.get(), qor::css::screenMedium);
    viewer.root = frond::XML_VIEWER_BOX_PTR(new frond::XML_VIEWER_BOX());
    viewer.root->buildBoxes(device, viewer.document->getRoot(), nullptr);
    frond::layoutToFit(device, *viewer.root, 800, 800, 600);
    return viewer;
}

// The medians of the window's steps against QTextBrowser's, each step timed alone.
void scrollingAndResizing(const std::string& page)
{
    std::istringstream in(page);
    qor::xml::Parser parser(in, qor::STRING("page.xhtml"));
    // Declared before the window, so it is destroyed after it; the window is handed only a plain
    // pointer in setDocument.
    std::unique_ptr<qor::xml::Document> document = parser.readFile(true);
    document->readCss(qor::STRING(styleSheet), false);
    document->computeStyles(document.get(), qor::css::screenMedium);

    QWidget form;
    form.resize(800, 600);
    form.show();
    frond::BasicWindow formWindow;
    formWindow.attach(&form);
    frond::TavelorChild window;
    window.setBounds(0, 0, 800, 600);
    window.create(&formWindow);
    window.setDocument(document.get());
    // The host is the Qt widget behind the window. Its repaint paints at once, where update would
    // queue the work and let it fall outside the timed call.
    auto* host = dynamic_cast<frond::WindowHost*>(window.handle());

    QTextBrowser browser;
    browser.document()->setDefaultFont(QFont("DejaVu Sans"));
    browser.document()->setDefaultStyleSheet(QString::fromUtf8(styleSheet));
    browser.setHtml(QString::fromStdString(page));
    browser.resize(800, 600);
    browser.show();
    // Delivers the pending show and resize events and paints once, so that this start-up work does
    // not land in the first timed step.
    QApplication::processEvents();
    browser.viewport()->repaint();

    constexpr int scrollSteps = 200;
    constexpr int resizes = 20;
    std::vector<double> oursScroll, peerScroll, oursResize, peerResize;
    // The two sides take turns step by step, so a change in the machine's load during the loop
    // touches both.
    for (int i = 0; i < scrollSteps; ++i) {
        oursScroll.push_back(bench::seconds([&] {
            window.handleVertScroll(1, 0, nullptr);
            host->repaint();
        }));
        peerScroll.push_back(bench::seconds([&] {
            QScrollBar* bar = browser.verticalScrollBar();
            // Qt limits the value to the bar's range. 200 steps of 20 px come to 4000 px, far less
            // than the height of this page.
            bar->setValue(bar->value() + 20);
            browser.viewport()->repaint();
        }));
    }
    for (int i = 0; i < resizes; ++i) {
        // Both windows start at 800, so the first width is 780 and each step really changes it; a
        // resize to the same size would lay nothing out.
        const int width = i % 2 ? 800 : 780;
        oursResize.push_back(bench::seconds([&] {
            window.setBounds(0, 0, width, 600);
            host->repaint();
        }));
        peerResize.push_back(bench::seconds([&] {
            browser.resize(width, 600);
            browser.viewport()->repaint();
        }));
    }
    const bench::Stats os = bench::statsOf(oursScroll), ps = bench::statsOf(peerScroll);
    const bench::Stats orz = bench::statsOf(oursResize), pr = bench::statsOf(peerResize);
    // The scroll position is printed as evidence that the line steps moved the page.
    std::printf("the window at 800 x 600 on the page (scrolled to y %d), against QTextBrowser\n", window.scrollY);
    std::printf("  %-34s ours %-30s QTextBrowser %-30s ratio %.3g\n", "line step down, painted (200)",
                bench::spread(os).c_str(), bench::spread(ps).c_str(), os.median / ps.median);
    std::printf("  %-34s ours %-30s QTextBrowser %-30s ratio %.3g\n", "resize 800/780, laid out, painted (20)",
                bench::spread(orz).c_str(), bench::spread(pr).c_str(), orz.median / pr.median);
    // The samples are in seconds, hence the factor 1000 for milliseconds.
    std::printf("  scroll step median %.3g ms (goal under 16 ms)\n", 1000 * os.median);
    // Brings the figures out before the long steps that follow, even when the output goes to a
    // pipe or a file.
    std::fflush(stdout);
}

// Chromium's layout times of the page, in seconds, from the script it runs.
std::vector<double> browserLayoutTimes(const std::string& page, const QTemporaryDir& folder)
{
    // Works on a copy, since the other sides need the page without the script. Reading
    // offsetHeight makes the browser lay out at once: the first read takes the initial layout out
    // of the timing, the later ones put each new width's layout inside it. The widths start at 799
    // and alternate as in main's own loop.
    std::string copy = page;
    const std::string script = "<script>var times = []; var b = document.body; b.offsetHeight;"
                               "for (var i = 0; i != " + // no "<" in the XHTML page
                              
                               std::to_string(layoutRounds) +
                               "; ++i) { var t = performance.now(); b.style.width = (i % 2 ? 800 : 799) + 'px';"
                               " b.offsetHeight; times.push((performance.now() - t) / 1000); }"
                               "var pre = document.createElement('pre'); pre.id = 'times';"
                               " pre.textContent = times.join(' '); b.appendChild(pre);</script>";
    // Placed at the end of the body, the script runs when the content before it has been parsed.
    copy.insert(copy.rfind("</body>"), script);
    const std::string path = folder.filePath("page.xhtml").toStdString();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the browser starts.
    std::ofstream(path, std::ios::binary) << copy;
    QProcess browser;
    // The profile lies in the temporary folder and goes away with it. --dump-dom prints the
    // document after its script ran, including the pre element with the times.
    browser.start("chromium-headless-shell",
                  {"--no-sandbox", "--hide-scrollbars", "--window-size=800,600", "--force-device-scale-factor=1",
                   "--user-data-dir=" + folder.filePath("profile"), "--dump-dom",
                   QString::fromStdString("file://" + path)});
    // Waits at most 10 seconds for the start and 300 for the end. An empty list is how a failure
    // is reported to main.
    if (!browser.waitForStarted(10000) || !browser.waitForFinished(300000))
        return {};
    const std::string dom = browser.readAllStandardOutput().toStdString();
    // The script writes the id in single quotes, so this text with double quotes matches the
    // element it made and not the script's own source.
    const std::size_t open = dom.find("id=\"times\">");
    if (open == std::string::npos) {
        // The ends of the error output and of the dump are shown, to tell a browser that failed
        // from a script that did not finish.
        std::fprintf(stderr, "%s\n", browser.readAllStandardError().right(2000).constData());
        std::fprintf(stderr, "dom of %zu bytes: %s\n", dom.size(), dom.substr(dom.size() > 300 ? dom.size() - 300 : 0).c_str());
        return {};
    }
    // The searched text is 11 characters long, so the numbers begin at open + 11 and run up to the
    // closing tag.
    std::istringstream in(dom.substr(open + 11, dom.find("</pre>", open) - open - 11));
    std::vector<double> times;
    for (double t; in >> t;)
        times.push_back(t);
    return times;
}

} // namespace

// The window counting its layouts: a key that lays out again overflowed its line.
class CountingWindow : public frond::TavelorChild {
public:
    int layouts = 0;
    // Counts the call and leaves the work and the returned status to the base class. typing
    // compares the count before and after a key, so layouts from setting the window up do not
    // matter.
    frond::ProcessStatus handleResize(QSize size) override
    {
        ++layouts;
        return frond::TavelorChild::handleResize(size);
    }
};

// The paragraphs that end in a text, in document order.
void textParagraphs(qor::xml::Element* node, std::vector<qor::xml::Element*>& out)
{
    // The count is unsigned, so the test for more than 0 must come before count - 1 is used. A
    // paragraph whose last node is an element such as a bold word is left out, because typing
    // needs a text node at the end. The walk visits a node before its children, which gives
    // document order.
    const uint32_t count = node->getNumObjects();
    if (node->getTag() == "p" && count > 0 && dynamic_cast<qor::xml::XmlText*>(node->getElement(count - 1)))
        out.push_back(node);
    for (uint32_t i = 0; i < count; ++i)
        if (qor::xml::Element* child = node->getElement(i); child && !dynamic_cast<qor::xml::XmlText*>(child))
            textParagraphs(child, out);
}

// Takes a space or a lower-case letter: 't' is 19 after 'a' and so becomes Qt::Key_T. sendEvent
// calls the widget directly, without queue or focus, so the key has been handled when it returns
// and its cost falls inside the caller's timing.
void pressKey(QWidget& target, char c)
{
    const QString text(QChar::fromLatin1(c));
    const auto key = c == ' ' ? Qt::Key_Space : static_cast<Qt::Key>(Qt::Key_A + (c - 'a'));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &release);
}

// Types the same characters into both editors, in paragraphs found by the same text, and sorts our
// times by whether the key caused a layout.
void typing(const std::string& page)
{
    std::istringstream in(page);
    qor::xml::Parser parser(in, qor::STRING("page.xhtml"));
    std::unique_ptr<qor::xml::Document> document = parser.readFile(true);
    document->readCss(qor::STRING(styleSheet), false);
    document->computeStyles(document.get(), qor::css::screenMedium);
    std::vector<qor::xml::Element*> paragraphs;
    textParagraphs(document->getRoot(), paragraphs);
    // at() throws when no paragraph ends in text, instead of reading past an empty list.
    qor::xml::Element* paragraph = paragraphs.at(paragraphs.size() / 2);
    const std::string value =
        paragraph->getElement(paragraph->getNumObjects() - 1)->getValue(qor::xml::plainOutput).utf8Bytes();
    // The last 40 bytes are enough to search for; a text of 100 bytes gives those from 60 on, a
    // shorter one is used whole. The page's words are plain ASCII, so the cut cannot split a
    // character.
    const QString tail = QString::fromStdString(value.substr(value.size() > 40 ? value.size() - 40 : 0));

    QWidget form;
    form.resize(800, 600);
    form.show();
    frond::BasicWindow formWindow;
    formWindow.attach(&form);
    // Declared after the document, so the window goes first when the function ends.
    CountingWindow window;
    window.setBounds(0, 0, 800, 600);
    window.create(&formWindow);
    window.setDocument(document.get());
    auto* host = dynamic_cast<frond::WindowHost*>(window.handle());

    QTextEdit edit;
    edit.document()->setDefaultFont(QFont("DejaVu Sans"));
    edit.document()->setDefaultStyleSheet(QString::fromUtf8(styleSheet));
    edit.setHtml(QString::fromStdString(page));
    edit.resize(800, 600);
    edit.show();
    // The search runs over the document Qt made of the HTML. A null cursor means the text is not
    // there, and typing elsewhere would compare two different jobs.
    QTextCursor found = edit.document()->find(tail);
    if (found.isNull()) {
        std::fprintf(stderr, "QTextEdit does not hold the paragraph's text\n");
        return;
    }
    // find leaves the match selected, and the first key would replace it. Clearing the selection
    // keeps the cursor at the match's end.
    found.clearSelection();
    edit.setTextCursor(found);
    edit.ensureCursorVisible();
    QApplication::processEvents();
    edit.viewport()->repaint();
    // After the editor took the focus, which would take the caret.
    window.showElement(paragraph);
    // Moves the caret on to the last position of its box, so that the keys add to the paragraph's
    // end as they do in the QTextEdit.
    window.cursor.box->lastPosition(window.cursor);
    QApplication::processEvents();
    host->repaint();

    // Taken before the first key, so that the growth printed at the end covers just the typed
    // characters.
    const int charactersBefore = edit.document()->characterCount();
    constexpr int keys = 200;
    // Eleven characters with a space in front, so repeating it gives separate words and lines can
    // break between them. 200 keys make 18 full rounds and two characters more.
    const char* const pattern = " typed text";
    std::vector<double> fitting, overflowing, all, peer;
    for (int i = 0; i < keys; ++i) {
        const char c = pattern[i % 11];
        // The count is compared for each key: if it rose while the key was handled and painted,
        // the time goes to overflowing, otherwise to fitting.
        const int layoutsBefore = window.layouts;
        const double t = bench::seconds([&] {
            pressKey(*host, c);
            host->repaint();
        });
        all.push_back(t);
        (window.layouts != layoutsBefore ? overflowing : fitting).push_back(t);
        peer.push_back(bench::seconds([&] {
            pressKey(edit, c);
            edit.viewport()->repaint();
        }));
    }
    // Read again from the document: 200 ASCII keys that all arrived make the node 200 bytes
    // longer, and the printed growth shows it.
    const std::string typed = paragraph->getElement(paragraph->getNumObjects() - 1)->getValue(qor::xml::plainOutput).utf8Bytes();
    const bench::Stats a = bench::statsOf(all), f = bench::statsOf(fitting), o = bench::statsOf(overflowing);
    const bench::Stats q = bench::statsOf(peer);
    std::printf("typing %d characters at the end of paragraph %zu of %zu (the node grew by %zu bytes), against "
                "QTextEdit\n",
                keys, paragraphs.size() / 2, paragraphs.size(), typed.size() - value.size());
    std::printf("  %-34s median %.4g ms, max %.4g ms\n", "ours, every key", 1000 * a.median, 1000 * a.max);
    std::printf("  %-34s median %.4g ms, max %.4g ms (%zu keys)\n", "ours, keys that fit their line",
                1000 * f.median, 1000 * f.max, fitting.size());
    std::printf("  %-34s median %.4g ms, max %.4g ms (%zu keys, each a whole layout)\n", "ours, keys that overflow",
                1000 * o.median, 1000 * o.max, overflowing.size());
    // The growth of Qt's text is the same check for the other side.
    std::printf("  %-34s median %.4g ms, max %.4g ms (its text grew by %d characters)\n", "QTextEdit, every key",
                1000 * q.median, 1000 * q.max, edit.document()->characterCount() - charactersBefore);
    std::printf("  ratio of the medians ours/QTextEdit %.3g (goals: median under 16 ms, within 2x)\n",
                a.median / q.median);
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    // Set before the QApplication is built, since Qt picks its platform there; a value given by
    // the caller stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::printLoadAverage();

    const std::string page = generatedPage(1 << 20);
    scrollingAndResizing(page);
    typing(page);
    // Layout needs a device for its measurements but draws nothing, so 8 x 8 pixels will do. 3780
    // dots per metre are 96 dots per inch (3780 * 0.0254 = 96.01), the density at which a CSS
    // pixel is one dot.
    QImage surface(8, 8, QImage::Format_RGB32);
    surface.setDotsPerMeterX(3780);
    surface.setDotsPerMeterY(3780);
    frond::Device device(surface);

    Viewer viewer;
    // Timed once and on its own, as the first run from the bytes. It also builds the tree for the
    // layout loop below.
    const double first = bench::seconds([&] { viewer = layOutFromBytes(page, device); });
    frond::XML_VIEWER_BOX_PTR root = viewer.root;
    std::vector<double> ours;
    for (int i = 0; i < layoutRounds; ++i) {
        // The tree was last laid out at 800, so starting at 799 makes each round a real change of
        // width, in the same turn as in Chromium's script.
        const int width = i % 2 ? 800 : 799;
        ours.push_back(bench::seconds([&] { frond::layoutToFit(device, *root, width, width, 600); }));
    }

    // Holds the page and the browser's profile, and is deleted with its content when main returns.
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

    // From the bytes, and painting page by page, against QTextDocument.
    QImage canvas(800, 600, QImage::Format_RGB32);
    // The same density as the layout surface, so that the boxes are painted at the scale they were
    // measured for.
    canvas.setDotsPerMeterX(3780);
    canvas.setDotsPerMeterY(3780);
    frond::Device canvasDevice(canvas);
    std::unique_ptr<QTextDocument> text;
    int ourPages = 0;
    int qtPages = 0;
    // Replacing the old document frees it inside the timed call. Our side pays likewise, because
    // assigning to viewer frees the document before it.
    auto qtFromBytes = [&] {
        text = std::make_unique<QTextDocument>();
        text->setDefaultFont(QFont("DejaVu Sans"));
        text->setDefaultStyleSheet(QString::fromUtf8(styleSheet));
        text->setHtml(QString::fromStdString(page));
        text->setTextWidth(800);
        (void)text->size();
    };
    // One run ahead of the comparison, as our side had its first run above.
    qtFromBytes();
    const std::vector<bench::Side> building = {
        {"ours: bytes to layout", "parse, styles, box tree, layout at 800 px",
         [&] { viewer = layOutFromBytes(page, device); }},
        {"QTextDocument", "setDefaultStyleSheet, setHtml, setTextWidth(800), size", qtFromBytes},
    };
    const std::vector<bench::Stats> built = bench::compare(building);
    bench::printComparison("(a) from the page's bytes to its layout at 800 px", building, built);

    // Paints what the last building run left in viewer and text, so it cannot come before that
    // comparison.
    const std::vector<bench::Side> painting = {
        {"ours: paint every page", "drawBox of the root scrolled page by page into an 800 x 600 image",
         [&] {
             frond::FixedViewerView view;
             // The lambda runs many times, so the count starts again with each run and ends as the
             // pages of one.
             ourPages = 0;
             // A bottom of 1500 gives pages at 0, 600 and 1200, the last partly empty; a bottom of
             // 1200 gives two.
             for (view.y = 0; view.y < viewer.root->bottom; view.y += 600, ++ourPages) {
                 canvas.fill(Qt::white);
                 viewer.root->drawBox(canvasDevice, view);
             }
         }},
        {"QTextDocument", "drawContents page by page into the same image",
         [&] {
             qtPages = 0;
             const qreal height = text->size().height();
             for (qreal top = 0; top < height; top += 600, ++qtPages) {
                 canvas.fill(Qt::white);
                 QPainter painter(&canvas);
                 // Moves the page's top edge to the image's first row. The rectangle given to
                 // drawContents stays in document coordinates and keeps Qt to the lines of this
                 // page.
                 painter.translate(0, -top);
                 text->drawContents(&painter, QRectF(0, top, 800, 600));
             }
         }},
    };
    const std::vector<bench::Stats> painted = bench::compare(painting);
    bench::printComparison("(b) painting the whole document page by page", painting, painted);
    // The stats come in the order of the sides, ours first. std::max guards the division when no
    // page was painted.
    std::printf("  pages: ours %d (%.4g ms a page), QTextDocument %d (%.4g ms a page)\n", ourPages,
                1000 * painted[0].median / std::max(ourPages, 1), qtPages, 1000 * painted[1].median / std::max(qtPages, 1));
    return 0;
}
