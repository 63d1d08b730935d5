#pragma once
// What the editor frame's tests share: a frame on a fixture file, the boxes it shows,
// texts of the library as std::string, and a view that counts what it was told.

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "frond/dialogs.h"
#include "frond/text.h"
#include "qor/change_manager.h"
#include "tests/qor/support.h"

namespace xmledit_test {

inline std::string bytes(const qor::STRING& text) { return std::string(text.getText(), static_cast<std::size_t>(text.getLength())); }
inline std::string text(const QString& text) { return text.toStdString(); }

// The boxes shown while it lives, each as caption and text.
struct RecordedBoxes {
    std::vector<frond::MessageBoxRequest> shown;
    frond::MessageBoxHandlerInstaller installed{[this](const frond::MessageBoxRequest& box) {
        shown.push_back(box);
        return frond::mrOk;
    }};
};

// Loads the file into the frame as the editor does.
inline void load(TTavelorFrame& frame, const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    frame.loadDocument(input, qor::STRING(path.c_str()));
}

// The tags of the tree's items below the item, depth first, as "a(b,c(d))".
inline std::string treeOf(const QTreeWidgetItem* item)
{
    std::string out = text(item->text(0));
    if (item->childCount() == 0)
        return out;
    out += "(";
    for (int i = 0; i < item->childCount(); ++i)
        out += (i ? "," : "") + treeOf(item->child(i));
    return out + ")";
}

// The tree below the first item (the document's), as treeOf gives it.
inline std::string treeOf(const TTavelorFrame& frame)
{
    const QTreeWidgetItem* first = frame.XmlTreeView->topLevelItem(0);
    if (!first)
        return "(none)";
    std::string out;
    for (int i = 0; i < first->childCount(); ++i)
        out += (i ? "," : "") + treeOf(first->child(i));
    return out;
}

// The grid as "name=value;...".
inline std::string gridOf(const TTavelorFrame& frame)
{
    std::string out;
    for (int row = 0; row < frame.AttributeGrid->rowCount(); ++row) {
        const auto cell = [&](int column) {
            const QTableWidgetItem* item = frame.AttributeGrid->item(row, column);
            return item ? text(item->text()) : std::string();
        };
        out += cell(0) + "=" + cell(1) + ";";
    }
    return out;
}

// The first element of that tag in document order.
inline qor::xml::Element* find(qor::xml::Element* node, const char* tag)
{
    std::vector<qor::xml::Element*> pending{node};
    while (!pending.empty()) {
        qor::xml::Element* current = pending.back();
        pending.pop_back();
        if (current->getTag() == tag)
            return current;
        for (uint32_t i = current->getNumObjects(); i-- > 0;)
            pending.push_back(current->getElement(i));
    }
    return nullptr;
}

// Another view of the document: counts the notices it receives.
class CountingViewer : public qor::DocumentViewer {
public:
    using qor::DocumentViewer::DocumentViewer;
    void containerChanged(qor::xml::Document*, qor::xml::XmlContainer*) override { ++notices; }
    void dataChanged(qor::xml::Document*, qor::xml::Element*) override { ++notices; }
    void elementChanged(qor::xml::Document*, qor::xml::Element*) override { ++notices; }
    void attributesChanged(qor::xml::Document*, qor::xml::XmlWithAttributes*) override { ++notices; }
    int notices = 0;
};

} // namespace xmledit_test
