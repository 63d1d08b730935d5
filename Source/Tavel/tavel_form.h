#pragma once
// TTavelForm: the stand-alone XML editor's window around the editor frame: the file
// commands with the question about unsaved changes, the schema and transform menus,
// the rendered view and the desktop's "Edit XML" entry. Saving never loses the file
// that was there; a transform shows its own result, in the user's private folder.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include "qor/change_manager.h"
#include "qor/service.h"
#include "qor/string.h"
#include "qor/xml/css_rules.h"

class QAction;
class QMenu;
class TTavelorFrame;
class TXmlViewerForm;
class TcssStyleForm;

// Starts another instance of the editor on the file: [program, file], detached, no shell.
using EditorInstanceStarter = std::function<void(const QStringList& commandLine)>;

namespace tavel::services {
// The starter in place of the program; empty: the program itself.
qor::Service<EditorInstanceStarter>& instanceStarter();
} // namespace tavel::services

using EditorInstanceStarterInstaller = qor::ServiceInstaller<EditorInstanceStarter, &tavel::services::instanceStarter>;

class TTavelForm : public QMainWindow {
public:
    static constexpr const char* caption = "XML Editor";

    // The path of the command line (empty: none) is opened when the window is shown;
    // editor.css and new instances are found beside programPath.
    TTavelForm(const qor::STRING& commandLinePath, const QString& programPath);
    ~TTavelForm() override;

    void openFile(const qor::STRING& path);
    void onStylesheetChanged(const qor::STRING& href, const qor::STRING& type);
    void onSchemaChanged(const qor::STRING& schemaPath);
    // The unsaved-change question when the document is modified: true when the command
    // goes on (No, or Yes and saved).
    bool askToSave();
    // True when the window may close.
    bool FormCloseQuery();

    void New1Click();
    void Open1Click();
    void MenuFileSaveClick();
    void MenuFileSaveAsClick();
    void Exit1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Renderer1Click();
    void MenuSchemaTestDocumentClick();
    void MenuSchemaOpenClick();
    void MenuSchemaRefreshSchemaClick();
    void Transform2Click();
    void OpenStylesheet1Click();

    qor::STRING filePath;
    qor::ChangeManager& changeManager; // the frame's
    qor::css::Rules cssRules;

    TTavelorFrame* TavelorFrame;
    QPointer<TXmlViewerForm> viewerForm;
    QPointer<TcssStyleForm> styleForm;

    QMenu* File1;
    QAction* New1;
    QAction* Open1;
    QAction* MenuFileSave;
    QAction* MenuFileSaveAs;
    QAction* Exit1;
    QMenu* Edit1;
    QAction* Cut1;
    QAction* Copy1;
    QAction* Paste1;
    QAction* Renderer1;
    QMenu* MenuSchema;
    QAction* MenuSchemaTestDocument;
    QAction* MenuSchemaOpen;
    QAction* MenuSchemaRefreshSchema;
    QMenu* MenuTransform;
    QAction* Transform2;
    QAction* OpenStylesheet1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void startInstance(const qor::STRING& file);
    void setCaption(const QString& text);
    void enableTransform(bool enabled);

    QString programPath;
    qor::STRING commandLinePath;
};
