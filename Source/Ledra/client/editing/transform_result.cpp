/*
 * Runs a document's XSL stylesheet and opens what comes out. transformDocument finds the
 * stylesheet, first through the repository and then as a local file, runs the transformation and
 * passes the transformator to showTransformResult, which picks the program by output method. The
 * cases with nothing to do end in a silent return.
 */
#include "Source/Ledra/client/editing/transform_result.h"

#include <QFileInfo>

#include <memory>

#include "Source/Ledra/client/core/client_services.h"
#include "Source/Ledra/repository/files/file_xml.h"
#include "frond/open_file.h"
#include "qor/temp_dir.h"
#include "qor/xml/xslt/transformator.h"

using qor::STRING;

void showTransformResult(qor::xml::Transformator& transformator)
{
    if (!transformator.result)
        return;
    if (transformator.method == "html") {
        openWithDefaultApplication(qor::writePrivateTempFile("result.html", transformator.result->generateDoc()));
    } else if (transformator.method == "xml") {
        openInXmlEditor(qor::writePrivateTempFile("result.xml", transformator.result->generateDoc()));
    }
}

void transformDocument(qor::xml::Document& source, const STRING& absoluteHref)
{
    STRING type;
    const STRING href = source.getStyleSheet(type);
    if (href.isEmpty() || type != "text/xsl")
        return;
    // A repository path is no file path, and the absolute href of one no repository
    // path: the repository is asked with the href as written.
    const std::unique_ptr<qor::xml::Document> sheet = loadXmlDocument(href);
    // Declared after sheet, so it is destroyed first: its stylesheet root may point into that
    // document.
    std::unique_ptr<qor::xml::Transformator> transformator;
    if (sheet) {
        transformator = std::make_unique<qor::xml::Transformator>(
            &source, sheet->XmlContainer::findElement("stylesheet", qor::xml::xsltNamespace));
    } else {
        if (absoluteHref.isEmpty() || !QFileInfo(QString::fromUtf8(absoluteHref.getText())).isFile())
            return;
        transformator = std::make_unique<qor::xml::Transformator>(&source, absoluteHref);
    }
    // Reached from both ways of loading; a repository document without a stylesheet element ends
    // here, and absoluteHref is not tried in its place.
    if (!transformator->stylesheetRoot)
        return;
    transformator->transform();
    showTransformResult(*transformator);
}
