#include "Source/Ledra/client/editing/transform_result.h"

#include <QFileInfo>

#include <memory>

#include "Source/Ledra/repository/files/file_xml.h"
#include "Source/Ledra/repository/storage/storage.h"
#include "frond/application.h"
#include "frond/open_file.h"
#include "qor/output_file_stream.h"
#include "qor/process.h"
#include "qor/safe_save_mode.h"
#include "qor/xml/xslt/transformator.h"

using qor::STRING;

namespace {

STRING inTemporaryFolder(const char* name)
{
    STRING folder = getTempDirectory();
    if (!folder.endsWith("/"))
        folder += "/";
    return folder + name;
}

void writeText(const STRING& path, const STRING& text)
{
    qor::basic_ofstream<char> out(path, qor::safeSaveNewFile);
    if (!out.is_open())
        throw qor::OpenWriteError(path, out.getOpenError());
    out.write(text.getText(), text.getLength());
    out.close();
}

} // namespace

STRING tavelProgramPath()
{
    return STRING((QFileInfo(frond::programFilePath()).absolutePath() + "/Tavel").toUtf8().constData());
}

void showTransformResult(qor::xml::Transformator& transformator)
{
    if (!transformator.result)
        return;
    if (transformator.method == "html") {
        const STRING path = inTemporaryFolder("result.html");
        writeText(path, transformator.result->generateDoc());
        openWithDefaultApplication(path);
    } else if (transformator.method == "xml") {
        const STRING path = inTemporaryFolder("result.xml");
        writeText(path, transformator.result->generateDoc());
        qor::startProgram(tavelProgramPath(), {path});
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
    std::unique_ptr<qor::xml::Transformator> transformator;
    if (sheet) {
        transformator = std::make_unique<qor::xml::Transformator>(
            &source, sheet->XmlContainer::findElement("stylesheet", qor::xml::xsltNamespace));
    } else {
        if (absoluteHref.isEmpty() || !QFileInfo(QString::fromUtf8(absoluteHref.getText())).isFile())
            return;
        transformator = std::make_unique<qor::xml::Transformator>(&source, absoluteHref);
    }
    if (!transformator->stylesheetRoot)
        return;
    transformator->transform();
    showTransformResult(*transformator);
}
