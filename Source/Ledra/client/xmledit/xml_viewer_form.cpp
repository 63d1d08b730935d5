/*
 * Keeps one rendered view of a document in step with edits from both sides. Change notices come in
 * through XmlGuiViewer, which answers them by refreshing the form. Typing goes the other way: the
 * embedded viewer posts a message, receive checks the node it names and reports it to the change
 * manager. The form's document, its change viewer and the document of viewerChild are set and
 * cleared together, with the change viewer deleted first. The form holds a plain pointer to the
 * document, so documentGoing must be called before a shown document is deleted.
 */
#include "Source/Ledra/client/xmledit/xml_viewer_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QVBoxLayout>

#include <vector>

#include "qor/xml/node.h"

using qor::xml::Document;
using qor::xml::Element;

namespace {

// Whether the node stands in the document: a node named by a message may be gone.
bool holds(const Document* document, const Element* node)
{
    if (!document || !node)
        return false;
    // An explicit stack walks the tree and compares addresses alone. The node itself is never
    // dereferenced, so a pointer to a deleted node can be asked about. An absent node costs a
    // visit to the whole tree.
    std::vector<const Element*> pending{document};
    while (!pending.empty()) {
        const Element* current = pending.back();
        pending.pop_back();
        if (current == node)
            return true;
        // Children are pushed in reverse so that they come off in document order. Testing before
        // the decrement ends the unsigned count at zero: three children give 2, 1, 0, and none
        // gives no turn.
        for (uint32_t i = current->getNumObjects(); i-- > 0;)
            pending.push_back(current->getElement(i));
    }
    return false;
}

} // namespace

XmlGuiViewer::XmlGuiViewer(qor::ChangeManager* manager, TXmlViewerForm* form) : qor::DocumentViewer(manager), form(form)
{
}

void XmlGuiViewer::containerChanged(Document*, qor::xml::XmlContainer*) { form->refresh(); }
void XmlGuiViewer::dataChanged(Document*, Element*) { form->refresh(); }
void XmlGuiViewer::elementChanged(Document*, Element*) { form->refresh(); }
void XmlGuiViewer::attributesChanged(Document*, qor::xml::XmlWithAttributes*) { form->refresh(); }

TXmlViewerForm::TXmlViewerForm(QWidget* parent)
    : QWidget(parent), FramesCheck(new QCheckBox(QStringLiteral("Frames"))), viewerArea(new QWidget)
{
    setWindowTitle(QStringLiteral("Renderer"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FramesCheck);
    layout->addWidget(viewerArea, 1);
    viewerArea->setMinimumSize(200, 150);
    resize(600, 500);
    // The viewer posts its messages to its parent: the area, taken as a window.
    areaWindow.attach(viewerArea);
    viewerChild.setBounds(0, 0, viewerArea->width(), viewerArea->height());
    viewerChild.create(&areaWindow);
    receiver = std::make_unique<frond::MessageReceiver>(
        *viewerArea, [this](frond::UINT message, frond::WPARAM wParam, frond::LPARAM lParam) {
            return receive(message, wParam, lParam);
        });
    // Later resizes of the area reach eventFilter only through this registration; the bounds set
    // above hold for the first size alone.
    viewerArea->installEventFilter(this);
    connect(FramesCheck, &QCheckBox::toggled, this, [this](bool checked) { setShowFrames(checked); });
}

TXmlViewerForm::~TXmlViewerForm()
{
    // The change viewer goes first, since it keeps a pointer to this form and would call refresh
    // on it at the next notice.
    dropViewer();
    viewerChild.setDocument(nullptr);
}

void TXmlViewerForm::dropViewer()
{
    // Deleting null does nothing, so this may run without a viewer, and clearing the pointer makes
    // a second call harmless.
    delete viewer;
    viewer = nullptr;
}

void TXmlViewerForm::showDocument(qor::ChangeManager* manager)
{
    // The old viewer is deleted before document changes. A new one is made only when the manager
    // has a document, so document and viewer end up both set or both null.
    dropViewer();
    document = manager ? manager->getDocument() : nullptr;
    if (document)
        viewer = new XmlGuiViewer(manager, this);
    viewerChild.setDocument(document);
}

void TXmlViewerForm::documentGoing(Document* going)
{
    if (!going || going != document)
        return;
    dropViewer();
    document = nullptr;
    viewerChild.setDocument(nullptr);
    viewerChild.invalidate();
}

void TXmlViewerForm::showElement(Element* node)
{
    // A null node, or one that has left the document, is ignored without an error.
    if (document && holds(document, node))
        viewerChild.showElement(node);
}

void TXmlViewerForm::refresh()
{
    viewerChild.refresh();
    viewerChild.invalidate();
}

void TXmlViewerForm::setShowFrames(bool show)
{
    // A new value set from code makes the box emit toggled, whose handler enters this method
    // again. The box then agrees with show, so the inner call skips this branch and the recursion
    // ends after one step.
    if (FramesCheck->isChecked() != show)
        FramesCheck->setChecked(show); // toggled comes back here
    viewerChild.showFrames = show;
    viewerChild.invalidate();
}

frond::LRESULT TXmlViewerForm::receive(frond::UINT message, frond::WPARAM, frond::LPARAM lParam)
{
    if (message != textTypedMessage)
        return 0;
    // Only a node of the document shown is told: the message may outlive its node.
    auto* node = reinterpret_cast<Element*>(lParam);
    // Until holds has found it in the tree, node is only a number from the message. Without a
    // viewer, as after closing, typing is not reported.
    if (viewer && holds(document, node))
        viewer->getManager()->notifyDataChanged(viewer, node);
    return 0;
}

void TXmlViewerForm::closeEvent(QCloseEvent* event)
{
    // The document is let go here, so a hidden form gets no more notices; showDocument fills it
    // again.
    dropViewer();
    document = nullptr;
    viewerChild.setDocument(nullptr);
    hide();
    event->accept();
}

bool TXmlViewerForm::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is watched, not consumed: the base class still gives the result, so the area
    // handles the event too.
    if (watched == viewerArea && event->type() == QEvent::Resize)
        viewerChild.setBounds(0, 0, viewerArea->width(), viewerArea->height());
    return QWidget::eventFilter(watched, event);
}
