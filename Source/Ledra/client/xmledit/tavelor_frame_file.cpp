// The frame's file commands of the stand-alone editor: save, drop, start anew.

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <memory>

#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "frond/dialogs.h"
#include "frond/text.h"
#include "qor/exceptions.h"
#include "qor/output_file_stream.h"
#include "qor/safe_save_mode.h"
#include "qor/xml/style_sheets.h"
#include "qor/xml/xml_hooks.h"

using frond::toQString;
using qor::STRING;
using namespace qor::xml;

bool TTavelorFrame::saveDocument(const STRING& path)
{
    filePath = path;
    if (QTreeWidgetItem* first = XmlTreeView->topLevelItem(0))
        first->setText(0, toQString(path));
    if (!document)
        return false;
    try {
        // A new file that takes the name only when complete: a failed write leaves the
        // old file, and the document stays modified so that closing still asks.
        qor::basic_ofstream<char> file(path, qor::safeSaveNewFile);
        if (!file.is_open())
            throw qor::OpenWriteError(path, file.getOpenError());
        const STRING text = document->generate(xmlOutput);
        file.write(text.getText(), static_cast<std::streamsize>(text.getLength()));
        file.close();
    } catch (const std::exception& failure) {
        frond::messageBox({QString::fromUtf8(failure.what()), QStringLiteral("Error"), frond::buttonOk,
                           frond::BoxIcon::error});
        return false;
    }
    changeManager.setModified(false);
    return true;
}

void TTavelorFrame::clearDocument()
{
    if (document) {
        releaseDocument();
        clearControls();
        changeManager.setDocument(nullptr);
        document.reset();
    }
    changeManager.setModified(false);
}

void TTavelorFrame::newDocument()
{
    clearDocument();
    document = std::make_unique<Document>(STRING());
    document->addObject(new Declaration(), true);
    document->addObject(new DocType(STRING("root SYSTEM \"root.dtd\"")), true);
    document->addObject(new Any(STRING("root")), true);
    changeManager.setDocument(document.get());
    showTree(STRING("untitled"));
    // The rendered view of a new document shows the editor's default styles.
    applyEditorStyleSheets(*document, defaultCssRules ? *defaultCssRules : qor::css::Rules(),
                           styleSheetPathHook().get());
}
