/*
 * Fills a read-only grid with an element's computed CSS values. Each call of showStyles builds the
 * rows anew from the property table and asks the document for every value, so the window keeps no
 * pointer to the document or the node between calls.
 */
#include "Source/Ledra/client/xmledit/css_style_form.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "frond/text.h"
#include "qor/xml/css_cascade.h"
#include "qor/xml/css_styles.h"
#include "qor/xml/node.h"

TcssStyleForm::TcssStyleForm(QWidget* parent) : QWidget(parent), StyleGrid(new QTableWidget(0, 3))
{
    setWindowTitle(QStringLiteral("CSS Styles"));
    StyleGrid->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value"), QStringLiteral("Inherited")});
    StyleGrid->horizontalHeader()->setStretchLastSection(true);
    StyleGrid->verticalHeader()->hide();
    StyleGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StyleGrid);
    resize(360, 480);
}

void TcssStyleForm::showStyles(const qor::xml::Document* document, const qor::xml::Element* node)
{
    // Emptied before the test below, so that a missing node or the document itself leaves an empty
    // grid and not the former element's values.
    StyleGrid->setRowCount(0);
    if (!document || !node || node == document)
        return;
    int row = 0;
    for (const qor::css::PropertyRow& property : qor::css::propertyTable) {
        if (property.flags & qor::css::shorthandProperty)
            continue; // its parts have rows of their own
        // The property's own inheritance flag and initial value go into the question; whether this
        // value really was inherited comes back in value.inherited.
        const qor::css::Value& value =
            document->getComputedValue(node, qor::css::screenMedium, property.member,
                                       (property.flags & qor::css::inheritedProperty) != 0, property.initial);
        // The grid grows row by row because skipped shorthands make the final count unknown
        // beforehand; row counts the written rows, not the table's entries.
        StyleGrid->setRowCount(row + 1);
        StyleGrid->setItem(row, 0, new QTableWidgetItem(QString::fromLatin1(property.name)));
        StyleGrid->setItem(row, 1, new QTableWidgetItem(frond::toQString(value.text)));
        StyleGrid->setItem(row, 2, new QTableWidgetItem(value.inherited ? QStringLiteral("inherited") : QString()));
        ++row;
    }
}
