#pragma once
// TcssStyleForm: the window "CSS Styles", which lists every property's computed value
// for the element selected in the editor frame, and whether it was inherited.

#include <QWidget>

class QTableWidget;

namespace qor::xml {
class Document;
class Element;
} // namespace qor::xml

class TcssStyleForm : public QWidget {
public:
    explicit TcssStyleForm(QWidget* parent = nullptr);

    // The computed values of the node in the document for the screen; empty for none.
    void showStyles(const qor::xml::Document* document, const qor::xml::Element* node);

    // Three columns: property, value, "inherited" where the value came from the parent.
    QTableWidget* StyleGrid;
};
