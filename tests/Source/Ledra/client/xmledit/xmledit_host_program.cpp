// xmledit_host: the editor frame on the file named on the command line, in a window
// titled "xmledit host" with the buttons "Renderer" and "Show Styles", for the test
// that drives it on a virtual display. It writes what the test needs to one line each:
// at the start "item TAG X Y" for the first item of each tag and "button NAME X Y",
// once a node is selected "selected PATH" and "cell X Y" (its first value cell), once
// the renderer shows "frames-box X Y", and "attributes PATH name=value ..." after an
// attribute changed and "frames 0|1" after the check box changed; coordinates in the
// window's. When the window closes it writes "modified 0|1".

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "Source/Ledra/client/xmledit/css_style_form.h"
#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "Source/Ledra/client/xmledit/xml_viewer_form.h"
#include "frond/text.h"
#include "qor/change_manager.h"
#include "qor/xml/node.h"

namespace {

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string text(const qor::STRING& value) { return frond::toQString(value).toStdString(); }

std::string place(QWidget* window, QWidget* widget, QPoint point)
{
    const QPoint at = widget->mapTo(window, point);
    return std::to_string(at.x()) + " " + std::to_string(at.y());
}

// Tells the test of the attribute changes the frame makes.
class Reporter : public qor::DocumentViewer {
public:
    using qor::DocumentViewer::DocumentViewer;
    void containerChanged(qor::xml::Document*, qor::xml::XmlContainer*) override {}
    void dataChanged(qor::xml::Document*, qor::xml::Element*) override {}
    void elementChanged(qor::xml::Document*, qor::xml::Element*) override {}
    void attributesChanged(qor::xml::Document*, qor::xml::XmlWithAttributes* node) override
    {
        std::string line = "attributes " + text(node->getPath(true));
        for (uint32_t i = 0; i < node->getNumAttributes(); ++i)
            line += " " + text(node->getAttributeNameAt(i)) + "=" + text(node->getAttributeValueAt(i));
        say(line);
    }
};

// Says "modified" when the window closes.
class Host : public QWidget {
public:
    TTavelorFrame* frame = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        say(std::string("modified ") + (frame && frame->changeManager.isModified() ? "1" : "0"));
        QWidget::closeEvent(event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: xmledit_host FILE\n");
        return 2;
    }
    Host window;
    window.setWindowTitle(QStringLiteral("xmledit host"));
    auto* frame = new TTavelorFrame;
    window.frame = frame;
    TXmlViewerForm renderer;
    TcssStyleForm styles;
    frame->viewerForm = &renderer;
    frame->styleForm = &styles;
    new Reporter(&frame->changeManager); // the manager owns it
    auto* showRenderer = new QPushButton(QStringLiteral("Renderer"));
    auto* showStyles = new QPushButton(QStringLiteral("Show Styles"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(showRenderer);
    buttons->addWidget(showStyles);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(&window);
    layout->addLayout(buttons);
    layout->addWidget(frame, 1);
    window.resize(800, 500);

    std::ifstream input(argv[1], std::ios::binary);
    frame->loadDocument(input, qor::STRING(argv[1]));
    frame->XmlTreeView->expandAll(); // every item where the test can click it

    QObject::connect(showRenderer, &QPushButton::clicked, [&] {
        renderer.showDocument(&frame->changeManager);
        renderer.show();
        renderer.raise();
        QTimer::singleShot(300, &renderer, [&] {
            say("frames-box " + place(&renderer, renderer.FramesCheck, QPoint(8, renderer.FramesCheck->height() / 2)));
        });
    });
    QObject::connect(showStyles, &QPushButton::clicked, [&] { frame->showStyles(); });
    QObject::connect(renderer.FramesCheck, &QCheckBox::toggled,
                     [](bool checked) { say(std::string("frames ") + (checked ? "1" : "0")); });
    QObject::connect(frame->XmlTreeView, &QTreeWidget::currentItemChanged, [&] {
        qor::xml::Element* node = frame->selectedNode();
        if (!node || node == frame->document.get())
            return;
        say("selected " + text(node->getPath(true)));
        QTimer::singleShot(100, frame, [&] {
            if (frame->AttributeGrid->rowCount() == 0)
                return;
            const QRect cell = frame->AttributeGrid->visualItemRect(frame->AttributeGrid->item(0, 1));
            say("cell " + place(&window, frame->AttributeGrid->viewport(), cell.center()));
        });
    });
    window.show();
    QTimer::singleShot(300, &window, [&] {
        std::set<std::string> told;
        for (QTreeWidgetItemIterator it(frame->XmlTreeView); *it; ++it) {
            const std::string tag = (*it)->text(0).toStdString();
            if (!told.insert(tag).second)
                continue;
            const QRect row = frame->XmlTreeView->visualItemRect(*it);
            if (row.isValid())
                say("item " + tag + " " + place(&window, frame->XmlTreeView->viewport(), row.center()));
        }
        say("button Renderer " + place(&window, showRenderer, showRenderer->rect().center()));
        say("button Styles " + place(&window, showStyles, showStyles->rect().center()));
    });
    return application.exec();
}
