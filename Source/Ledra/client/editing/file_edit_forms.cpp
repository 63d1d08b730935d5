/*
 * Provides the plain-text and the XML editor window on top of a common base that handles the File
 * and Edit menus, saving and the question on closing. The base reaches the content only through
 * isModified, writeFile and the clipboard calls, which each derived window answers from its own
 * widget. The derived constructors load the file and then clear the modified flag, so an untouched
 * document closes without a question. A file that cannot be read makes the constructor throw,
 * whereas a failed text save is shown in a box and reported as false, which keeps the window open.
 */
#include "Source/Ledra/client/editing/file_edit_forms.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <exception>
#include <sstream>

#include "Source/Ledra/client/core/client_forms.h"
#include "Source/Ledra/client/editing/transform_result.h"
#include "Source/Ledra/client/xmledit/css_style_form.h"
#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "Source/Ledra/client/xmledit/xml_viewer_form.h"
#include "Source/Ledra/forms/target_browse_form.h"
#include "Source/Ledra/repository/items/item.h"
#include "frond/dialogs.h"
#include "qor/output_file_stream.h"
#include "qor/safe_save_mode.h"
#include "qor/vcl/qt_text.h"
#include "qor/xml/node.h"

using qor::STRING;

namespace {

void showError(const QString& text)
{
    frond::messageBox({text, QStringLiteral("Error"), frond::buttonOk, frond::BoxIcon::error});
}

// The bytes through the safe save: written beside the file, then renamed over it.
void writeSafely(const QString& path, const QByteArray& bytes)
{
    // The stream opens in safe-save mode, so the target is not truncated by a failed open; the
    // error is thrown for writeFile to show.
    const STRING name(path.toUtf8().constData());
    qor::basic_ofstream<char> out(name, qor::safeSaveNewFile);
    if (!out.is_open())
        throw qor::OpenWriteError(name, out.getOpenError());
    out.write(bytes.constData(), bytes.size());
    out.close();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // Opened without QIODevice::Text, so decodeText gets the bytes with their line ends
    // unconverted.
    if (!file.open(QIODevice::ReadOnly))
        throw qor::OpenReadError(STRING(path.toUtf8().constData()), 0);
    return file.readAll();
}

} // namespace

TXmlViewerForm& xmlViewerForm() { return madeOnFirstUse<TXmlViewerForm>(); }
TcssStyleForm& cssStyleForm() { return madeOnFirstUse<TcssStyleForm>(); }

// ---- TFileEditForm ---------------------------------------------------------------------

TFileEditForm::TFileEditForm(const QString& displayName, const QString& path, bool readOnly)
    : filePath(path), readOnly(readOnly)
{
    // Qt deletes the window once a close is accepted. It must therefore be made with new, and a
    // pointer kept to it is dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit ") + displayName);
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    saveAction = fileMenu->addAction(QStringLiteral("&Save"), QKeySequence::Save, this, [this] { save(); });
    saveAction->setEnabled(!readOnly);
    closeAction = fileMenu->addAction(QStringLiteral("&Close"), this, [this] { close(); });
    QMenu* editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    // These run long after construction, so the virtual calls reach the derived window's cut, copy
    // and paste.
    editMenu->addAction(QStringLiteral("Cu&t"), QKeySequence::Cut, this, [this] { cut(); });
    editMenu->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, [this] { copy(); });
    editMenu->addAction(QStringLiteral("&Paste"), QKeySequence::Paste, this, [this] { paste(); });
}

bool TFileEditForm::save()
{
    return !readOnly && writeFile();
}

void TFileEditForm::closeEvent(QCloseEvent* event)
{
    if (!readOnly && isModified()) {
        const int answer = frond::messageBox({QStringLiteral("Data changed. Want to save?"), QStringLiteral("Warning"),
                                              frond::buttonYes | frond::buttonNo | frond::buttonCancel,
                                              frond::BoxIcon::warning});
        // Yes closes only when the save worked: text that Windows-1252 cannot write makes save
        // return false, and the window stays with the text. No falls through to accept and drops
        // the changes.
        if (answer == frond::mrCancel || (answer == frond::mrYes && !save())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

// ---- TTextFileEditForm -----------------------------------------------------------------

TTextFileEditForm::TTextFileEditForm(const QString& displayName, const QString& path, bool readOnly)
    : TFileEditForm(displayName, path, readOnly), memo(new QPlainTextEdit(this))
{
    setCentralWidget(memo);
    // format is kept as a member because writeFile needs it again to turn the text back into
    // bytes.
    format = decodeText(readAll(path));
    memo->setPlainText(format.text);
    // The parameter readOnly hides the member of the same name, hence this->. The member has to
    // change, since save and closeEvent read it, and Save must be disabled by hand because the
    // base constructor has enabled it already. A file opened read-only anyway gets no warning, as
    // nothing would be written back.
    if (format.cannotKeep && !this->readOnly) {
        // Saving would cut the file at a NUL byte or change what the widget cannot keep.
        this->readOnly = true;
        saveAction->setEnabled(false);
        frond::messageBox({QStringLiteral("The file holds characters this editor cannot keep (such as NUL "
                                          "bytes): it is opened read-only."),
                           QStringLiteral("Warning"), frond::buttonOk, frond::BoxIcon::warning});
    }
    memo->setReadOnly(this->readOnly);
    // Loading is not an edit; the question in closeEvent depends on this flag.
    memo->document()->setModified(false);
}

bool TTextFileEditForm::isModified() const { return memo->document()->isModified(); }

bool TTextFileEditForm::writeFile()
{
    // The raw text: toPlainText would turn no-break spaces into spaces.
    QString text = memo->document()->toRawText();
    // The raw text separates paragraphs with U+2029 instead of a newline, so two lines "a" and "b"
    // arrive as a, U+2029, b and leave here as a, newline, b.
    text.replace(QChar::ParagraphSeparator, QChar('\n'));
    QByteArray bytes;
    // Encoding is completed in memory before the file is touched, so text that cannot be encoded
    // leaves the stored file alone.
    if (!encodeText(format, text, bytes)) {
        showError(QStringLiteral("The text holds characters that Windows-1252 cannot write."));
        return false;
    }
    try {
        writeSafely(filePath, bytes);
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
        return false;
    }
    // Reached only after a successful write; after a failure the document still counts as modified
    // and closing asks again.
    memo->document()->setModified(false);
    return true;
}
void TTextFileEditForm::cut() { memo->cut(); }
void TTextFileEditForm::copy() { memo->copy(); }
void TTextFileEditForm::paste() { memo->paste(); }

// ---- TXmlFileEditForm ------------------------------------------------------------------

TXmlFileEditForm::TXmlFileEditForm(const QString& displayName, const QString& path, bool readOnly)
    : TFileEditForm(displayName, path, readOnly), frame(new TTavelorFrame(this))
{
    setCentralWidget(frame);
    QMenu* schemaMenu = menuBar()->addMenu(QStringLiteral("&Schema"));
    schemaMenu->addAction(QStringLiteral("&Test Document"), this, [this] { testDocument(); });
    schemaMenu->addAction(QStringLiteral("&Refresh Schema"), this, [this] {
        // The frame's own document is moved into setDocument and so set anew, with its HTML flag
        // unchanged; without a document there is nothing to do.
        if (frame->document)
            frame->setDocument(std::move(frame->document), frame->isHtml);
    });
    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->addAction(QStringLiteral("&Renderer"), this, [this] { showRenderer(); });
    viewMenu->addAction(QStringLiteral("&Show Styles"), this, [this] { frame->showStyles(); });
    frame->viewerForm = &xmlViewerForm();
    frame->styleForm = &cssStyleForm();
    menuBar()->addAction(QStringLiteral("&Transform"), this, [this] { transform(); });

    QAction* selectTargetAction = new QAction(QStringLiteral("Select Target..."), frame->AttributeGrid);
    connect(selectTargetAction, &QAction::triggered, this, [this] { selectTarget(); });
    // With this policy Qt builds the context menu from the grid's own actions, so adding the
    // action is enough and no menu handler is needed.
    frame->AttributeGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    frame->AttributeGrid->addAction(selectTargetAction);

    const QByteArray bytes = readAll(path);
    std::istringstream input(bytes.toStdString());
    frame->loadDocument(input, STRING(path.toUtf8().constData()));
    // Whatever loading marked as a change is cleared, so isModified reports only what comes after
    // it.
    frame->changeManager.setModified(false);
}

bool TXmlFileEditForm::isModified() const { return frame->changeManager.isModified(); }

void TXmlFileEditForm::testDocument()
{
    const STRING problem = frame->checkDocument();
    if (!problem.isEmpty())
        showError(qor::vcl::toQString(problem));
    else
        frond::messageBox({QStringLiteral("Document is valid"), QStringLiteral("Information"), frond::buttonOk,
                           frond::BoxIcon::information});
}

void TXmlFileEditForm::showRenderer()
{
    TXmlViewerForm& viewer = xmlViewerForm();
    viewer.showDocument(&frame->changeManager);
    viewer.show();
}

void TXmlFileEditForm::transform()
{
    if (!frame->document)
        return;
    // Works on the document in memory, not on the file. The call comes from a menu action, so a
    // failure is shown here rather than thrown into Qt's event loop.
    try {
        transformDocument(*frame->document, frame->stylesheetHref);
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    }
}

void TXmlFileEditForm::selectTarget()
{
    const int row = frame->AttributeGrid->currentRow();
    // currentRow is -1 without a current cell, and item gives null for a cell that was never
    // filled; either way there is no attribute to set. Column 0 holds the attribute's name.
    const QTableWidgetItem* name = row >= 0 ? frame->AttributeGrid->item(row, 0) : nullptr;
    if (!name || name->text().isEmpty())
        return;
    TTargetBrowseForm& browser = targetBrowseForm();
    // startItem is not set by the constructor: editFile assigns it afterwards, before the window
    // is shown.
    browser.setStartItem(startItem, true, -1);
    if (browser.exec() != QDialog::Accepted || !browser.selectedNode())
        return;
    const ItemPointer chosen = browser.selectedItem();
    // The chosen item's path becomes the value of the attribute named in the row, so with the row
    // "href" current, href receives the path.
    if (chosen)
        frame->setAttribute(STRING(name->text().toUtf8().constData()), getItemPath(*chosen));
}

bool TXmlFileEditForm::writeFile() { return frame->saveDocument(STRING(filePath.toUtf8().constData())); }

// The focus is looked up when the command runs, so it applies to the widget the user is in at that
// moment; Qt returns null when no widget of the program has the focus.
void TXmlFileEditForm::cut() { frame->cutToClipboard(QApplication::focusWidget()); }
void TXmlFileEditForm::copy() { frame->copyToClipboard(QApplication::focusWidget()); }
void TXmlFileEditForm::paste() { frame->pasteFromClipboard(QApplication::focusWidget()); }
