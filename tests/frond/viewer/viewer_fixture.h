#pragma once
// Documents for the markup viewer's tests: markup read by the XML or the HTML parser,
// a style sheet's rules added and the styles computed for the screen, as the window's
// owner does; the fake-metrics device at 96 dpi; and the box tree as an indented dump.

#include <QImage>

#include <memory>
#include <string>

#include "frond/viewer/viewer_box.h"
#include "qor/xml/node.h"
#include "tests/frond/support/fake_metrics_device.h"

namespace frond_viewer_test {

enum class Reader { xml, html };

// Keeps blank text nodes, as the window's documents do.
std::unique_ptr<qor::xml::Document> readDocument(const std::string& markup, const std::string& css,
                                                 Reader reader = Reader::xml);

// An image of the given dpi with a fake-metrics device on it.
struct TestDevice {
    explicit TestDevice(int dpi = 96);
    QImage image;
    frond_test::FakeMetricsDevice device;
};

// The tree of the document's root as the window builds it.
frond::XML_VIEWER_BOX_PTR buildTree(frond::Device& device, const qor::xml::Document& document);

// One line per box: its kind ("box", "table", "group", "row", "cell"), its element's tag
// or "auto", "d=" its display, "#" its item number, "ls=" a list style when it has one
// and "cols=" a table's column count; below it, indented, its items (a text run as its
// text in quotes and its flags w, s, n or '-') and then its child boxes marked "^".
std::string dump(const frond::XML_VIEWER_BOX& box);

// The root laid out at (0, 0) in the width, in a viewport 600 high and as wide as the
// width unless given.
int layOut(frond::Device& device, frond::XML_VIEWER_BOX& root, int width, int viewportWidth = -1);

// The laid-out tree, one line per box ("tag left,top,right,bottom cw=contentWidth"),
// per line ("line x,y +usedWidth h=height") and per chunk ("[start+length x,y w]" for
// text, "[box x,y w]" for a box), floats as "float l|r left,top,right,bottom".
std::string dumpLayout(const frond::XML_VIEWER_BOX& box);

} // namespace frond_viewer_test
