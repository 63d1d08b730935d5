#pragma once
// TXmlViewerForm: the window that renders a document in the markup viewer, with the
// "Frames" check box that outlines its boxes. Its XmlGuiViewer ties it to the document's
// change manager: edits made elsewhere repaint it, and text typed into the viewer is
// told to the other views. Closing hides the window and lets go of the document.

#include <QWidget>

#include <memory>

#include "frond/messages.h"
#include "frond/viewer/tavelor_child.h"
#include "frond/window.h"
#include "qor/change_manager.h"

class QCheckBox;
class TXmlViewerForm;

namespace qor::xml {
class Document;
class Element;
} // namespace qor::xml

// The form's view of the document: every change notice renders it again.
class XmlGuiViewer : public qor::DocumentViewer {
public:
    XmlGuiViewer(qor::ChangeManager* manager, TXmlViewerForm* form);

    void containerChanged(qor::xml::Document* document, qor::xml::XmlContainer* container) override;
    void dataChanged(qor::xml::Document* document, qor::xml::Element* node) override;
    void elementChanged(qor::xml::Document* document, qor::xml::Element* element) override;
    void attributesChanged(qor::xml::Document* document, qor::xml::XmlWithAttributes* node) override;

private:
    TXmlViewerForm* form;
};

class TXmlViewerForm : public QWidget {
public:
    // What the markup viewer posts: the caret entered another text node (ignored), the
    // text of a node was typed into (lParam: the node).
    static constexpr frond::UINT caretMovedMessage = frond::WM_USER;
    static constexpr frond::UINT textTypedMessage = frond::WM_USER + 1;

    explicit TXmlViewerForm(QWidget* parent = nullptr);
    ~TXmlViewerForm() override;

    // Renders the document of the change manager, which it reports its edits to; a
    // previous document's viewer goes. Null shows nothing.
    void showDocument(qor::ChangeManager* manager);
    // The document is about to be deleted: when it is the one shown, the form shows
    // nothing and deletes its viewer.
    void documentGoing(qor::xml::Document* going);
    // Brings the node into view with the caret on it.
    void showElement(qor::xml::Element* node);
    // Renders the document again and repaints.
    void refresh();
    void setShowFrames(bool show);

    qor::xml::Document* document = nullptr;
    XmlGuiViewer* viewer = nullptr; // owned by its change manager; deleted by the form
    frond::TavelorChild viewerChild;
    QCheckBox* FramesCheck;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Keeps the viewer as large as its area.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dropViewer();
    frond::LRESULT receive(frond::UINT message, frond::WPARAM wParam, frond::LPARAM lParam);

    QWidget* viewerArea;
    frond::BasicWindow areaWindow;
    std::unique_ptr<frond::MessageReceiver> receiver;
};
