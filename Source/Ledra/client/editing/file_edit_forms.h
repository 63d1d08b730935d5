#pragma once
// The windows in which users edit the text and XML files of the repository: the
// user's working copy of a file he holds reserved here, otherwise a read-only copy of
// the current version. Save writes the file through the safe save (the old file
// replaced in one rename); checking in stays the user's own step.

#include <QByteArray>
#include <QMainWindow>
#include <QString>

#include "Source/Ledra/client/editing/text_codec.h"
#include "Source/Ledra/repository/items/item.h"

class QAction;
class QPlainTextEdit;
class TTavelorFrame;
class TXmlViewerForm;
class TcssStyleForm;

// The renderer and the "CSS Styles" window, made on first use and shared by the XML
// editor windows.
TXmlViewerForm& xmlViewerForm();
TcssStyleForm& cssStyleForm();

class TFileEditForm : public QMainWindow {
public:
    // Caption "Edit " and the display name; Save disabled when readOnly.
    TFileEditForm(const QString& displayName, const QString& path, bool readOnly);

    const QString& path() const { return filePath; }
    bool isReadOnly() const { return readOnly; }
    virtual bool isModified() const = 0;
    // Writes the file; false, the failure shown in an "Error" box and the window left
    // modified, when it cannot be written.
    bool save();

    QAction* saveAction;
    QAction* closeAction;

protected:
    // Writes the file and clears the modified flag; false (the reason shown) when it
    // could not.
    virtual bool writeFile() = 0;
    virtual void cut() = 0;
    virtual void copy() = 0;
    virtual void paste() = 0;
    // "Data changed. Want to save?": Cancel keeps the window, No discards, Yes saves.
    void closeEvent(QCloseEvent* event) override;

    QString filePath;
    bool readOnly;
};

class TTextFileEditForm : public TFileEditForm {
public:
    // Reads the file; one holding what the widget cannot keep (a NUL byte)
    // is shown read-only, with a box saying why.
    TTextFileEditForm(const QString& displayName, const QString& path, bool readOnly);

    bool isModified() const override;
    QPlainTextEdit* memo;

protected:
    bool writeFile() override;
    void cut() override;
    void copy() override;
    void paste() override;

private:
    EditedText format;
};

class TXmlFileEditForm : public TFileEditForm {
public:
    TXmlFileEditForm(const QString& displayName, const QString& path, bool readOnly);

    bool isModified() const override;
    // Schema > Test Document: the first problem in an "Error" box, else "Document is valid".
    void testDocument();
    // Transform: the document's "text/xsl" stylesheet, its href as written asked of the
    // repository first, else the frame's absolute href read as a file; the result handed
    // on (showTransformResult). Nothing without a stylesheet root.
    void transform();
    // View > Renderer: the shared renderer shows this window's document.
    void showRenderer();
    // Attribute grid > "Select Target...": the target browse dialog (every child listed,
    // any kind) from startItem; the chosen item's repository path into the selected
    // attribute.
    void selectTarget();

    TTavelorFrame* frame;
    ItemPointer startItem; // the edited file, where the dialog opens

protected:
    // The frame's save: the document in the XML output mode, through the safe save.
    bool writeFile() override;
    void cut() override;
    void copy() override;
    void paste() override;
};
