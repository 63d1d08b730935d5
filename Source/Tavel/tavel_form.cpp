/*
 * Wires the editor frame into a main window: menu actions run guarded handlers that act on the
 * frame and on filePath, the target of Save. The frame reports a document's stylesheet and schema
 * back through two callbacks, which switch the Transform and Open Schema commands. New, Open, Exit
 * and closing pass through askToSave first, which asks the frame's change manager. The command
 * line's file is opened at the first show, when the constructor has already installed the
 * callbacks, so loading it can set the menus. Schemas, stylesheets and XML results open in further
 * instances of the program.
 */
#include "Source/Tavel/tavel_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTableWidget>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "Source/Ledra/client/xmledit/css_style_form.h"
#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "Source/Ledra/client/xmledit/xml_viewer_form.h"
#include "Source/Tavel/file_types.h"
#include "frond/application.h"
#include "frond/dialogs.h"
#include "frond/exception_box.h"
#include "frond/open_file.h"
#include "frond/text.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/html/document.h"
#include "qor/process.h"
#include "qor/temp_dir.h"
#include "qor/xml/xslt/transformator.h"

using frond::fromQString;
using frond::toQString;
using qor::STRING;

namespace tavel::services {
qor::Service<EditorInstanceStarter>& instanceStarter()
{
    // Built at the first call, so code that runs during static initialization elsewhere still
    // finds it constructed.
    static qor::Service<EditorInstanceStarter> service;
    return service;
}
} // namespace tavel::services

namespace {

const char* const openFilter = "All XML|*.xml;*.xsd;*.xsl;*.xhtml|XML Files (*.xml)|*.xml|XML Schema (*.xsd)|*.xsd|"
                               "XSL Files (*.xsl)|*.xsl|XHTML Files (*.xhtml)|*.xhtml|HTML-Files (*.htm;*.html)|"
                               "*.htm;*.html|VSTGUI Description (*.uidesc)|*.uidesc|All Files|*.*";
const char* const saveFilter = "XML Files (*.xml)|*.xml|XML Schema (*.xsd)|*.xsd|XSL File (*.xsl)|*.xsl|"
                               "XHTML File (*.xhtml)|*.xhtml|All Files|*.*";

// "Name|patterns|..." as the chooser's entries "Name (patterns)": a name that shows its
// patterns already has them in Qt's form, blank-separated.
QStringList chooserFilters(const char* filter)
{
    const QStringList parts = QString::fromLatin1(filter).split(QLatin1Char('|'));
    QStringList entries;
    // Names stand at even places with their patterns right after them; the bound i + 1 skips a
    // last name that has no patterns.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // In Qt's filters "*.*" demands a dot in the name, while "*" also shows files without an
        // extension.
        if (patterns == QLatin1String("*.*"))
            patterns = QStringLiteral("*");
        QString name = parts[i];
        const int open = name.indexOf(QLatin1Char('('));
        // Cutting at the parenthesis keeps the patterns from appearing twice: "HTML-Files
        // (*.htm;*.html)" becomes "HTML-Files", then "HTML-Files (*.htm *.html)". "All XML" has no
        // parenthesis and stays whole.
        if (open >= 0)
            name = name.left(open).trimmed();
        entries << name + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries;
}

void errorBox(const QString& text)
{
    frond::messageBox({text, QStringLiteral("Error"), frond::buttonOk, frond::BoxIcon::error});
}

// One test serves the state of the Transform menu and both commands in it, so they can't disagree.
// An empty href fails whatever the type is.
bool isXslStylesheet(const STRING& href, const STRING& type) { return !href.isEmpty() && type == STRING("text/xsl"); }

} // namespace

// The frame is created inside the initializer of changeManager, because that reference must be
// bound to the frame's object and is declared before TavelorFrame. Giving TavelorFrame an
// initializer of its own would overwrite the pointer stored here.
TTavelForm::TTavelForm(const STRING& commandLinePath, const QString& programPath)
    : changeManager((TavelorFrame = new TTavelorFrame)->changeManager), programPath(programPath),
      commandLinePath(commandLinePath)
{
    setObjectName(QStringLiteral("TavelForm"));
    // The window becomes the owner of the frame, so the destructor has nothing to delete.
    setCentralWidget(TavelorFrame);
    TavelorFrame->setObjectName(QStringLiteral("TavelorFrame"));
    setCaption(QString::fromLatin1(caption));
    resize(782, 541);
    // The window's own middle, (390, 270) for 782 by 541, is subtracted so that it lands on the
    // screen's middle. Without a primary screen the position is left to the window system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The menu bar's table, in its order: a row with a menu opens that menu, a row with
    // neither menu nor action is a separator.
    struct Row {
        // Pointers to members let the loop below fill the form's fields. Those fields have no
        // initial value, so a menu or action without a row would stay an undefined pointer.
        QMenu* TTavelForm::*menu;
        QAction* TTavelForm::*action;
        const char* name;
        const char* caption;
        const char* shortcut;
        bool enabled;
        void (TTavelForm::*handler)();
    };
    static const Row rows[] = {
        {&TTavelForm::File1, nullptr, "File1", "&File", "", true, nullptr},
        {nullptr, &TTavelForm::New1, "New1", "&New", "", true, &TTavelForm::New1Click},
        {nullptr, &TTavelForm::Open1, "Open1", "&Open", "", true, &TTavelForm::Open1Click},
        {nullptr, nullptr, nullptr, "-", "", true, nullptr},
        {nullptr, &TTavelForm::MenuFileSave, "MenuFileSave", "&Save", "", false, &TTavelForm::MenuFileSaveClick},
        {nullptr, &TTavelForm::MenuFileSaveAs, "MenuFileSaveAs", "Save &As...", "", false,
         &TTavelForm::MenuFileSaveAsClick},
        {nullptr, nullptr, nullptr, "-", "", true, nullptr},
        {nullptr, &TTavelForm::Exit1, "Exit1", "&Exit", "", true, &TTavelForm::Exit1Click},
        {&TTavelForm::Edit1, nullptr, "Edit1", "&Edit", "", true, nullptr},
        {nullptr, &TTavelForm::Cut1, "Cut1", "C&ut", "Ctrl+X", true, &TTavelForm::Cut1Click},
        {nullptr, &TTavelForm::Copy1, "Copy1", "&Copy", "Ctrl+C", true, &TTavelForm::Copy1Click},
        {nullptr, &TTavelForm::Paste1, "Paste1", "&Paste", "Ctrl+V", true, &TTavelForm::Paste1Click},
        {nullptr, nullptr, nullptr, "-", "", true, nullptr},
        {nullptr, &TTavelForm::Renderer1, "Renderer1", "&Renderer", "", true, &TTavelForm::Renderer1Click},
        {&TTavelForm::MenuSchema, nullptr, "MenuSchema", "&Schema", "", true, nullptr},
        {nullptr, &TTavelForm::MenuSchemaTestDocument, "MenuSchemaTestDocument", "&Test Document", "", true,
         &TTavelForm::MenuSchemaTestDocumentClick},
        {nullptr, &TTavelForm::MenuSchemaOpen, "MenuSchemaOpen", "&Open Schema", "", false,
         &TTavelForm::MenuSchemaOpenClick},
        {nullptr, &TTavelForm::MenuSchemaRefreshSchema, "MenuSchemaRefreshSchema", "&Refresh Schema", "", true,
         &TTavelForm::MenuSchemaRefreshSchemaClick},
        {&TTavelForm::MenuTransform, nullptr, "MenuTransform", "&Transform", "", false, nullptr},
        {nullptr, &TTavelForm::Transform2, "Transform2", "&Transform", "", false, &TTavelForm::Transform2Click},
        {nullptr, &TTavelForm::OpenStylesheet1, "OpenStylesheet1", "&Open Stylesheet", "", false,
         &TTavelForm::OpenStylesheet1Click},
    };
    // The menu that following rows are added to. The table must therefore begin with a menu row,
    // and moving a row below another menu row moves its entry into that menu.
    QMenu* current = nullptr;
    for (const Row& row : rows) {
        if (row.menu) {
            current = this->*row.menu = menuBar()->addMenu(QString::fromLatin1(row.caption));
            current->setObjectName(QString::fromLatin1(row.name));
            current->setEnabled(row.enabled);
            continue;
        }
        if (!row.action) {
            current->addSeparator();
            continue;
        }
        QAction* action = this->*row.action = current->addAction(QString::fromLatin1(row.caption));
        action->setObjectName(QString::fromLatin1(row.name));
        action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        action->setEnabled(row.enabled);
        const auto handler = row.handler;
        // An exception must not unwind through Qt's signal delivery, so the handler runs inside
        // runGuarded. The handler pointer is captured by value and doesn't depend on the row.
        connect(action, &QAction::triggered, this, [this, handler] { frond::runGuarded([&] { (this->*handler)(); }); });
    }
    // Comes last: the callbacks installed there switch actions that exist only after the loop.
    FormCreate();
}

TTavelForm::~TTavelForm() = default;

void TTavelForm::FormCreate()
{
    const STRING cssPath = qor::makeFullPath(fromQString(programPath), "editor.css");
    // The style sheet is optional. Without it the rules stay as constructed, and the frame gets
    // their address all the same.
    if (qor::exists(cssPath)) {
        std::ifstream input(std::string(cssPath.getText(), static_cast<std::size_t>(cssPath.getLength())));
        cssRules.readCss(input, false);
    }
    // The frame receives an address and no copy, so later changes to cssRules reach it without
    // another assignment.
    TavelorFrame->defaultCssRules = &cssRules;
    TavelorFrame->stylesheetCallback = [this](const STRING& href, const STRING& type) {
        onStylesheetChanged(href, type);
    };
    TavelorFrame->schemaCallback = [this](const STRING& path) { onSchemaChanged(path); };
}

void TTavelForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. They must not register the file types or size the grid again.
    if (!event->spontaneous())
        FormShow();
}

// Runs at each show the program itself asks for. Taking the path out of commandLinePath keeps a
// second show from loading the file again over the user's edits.
void TTavelForm::FormShow()
{
    registerFileTypes(fromQString(programPath));
    QTableWidget* grid = TavelorFrame->AttributeGrid;
    // A grid 600 wide gets columns of 200 and 375: a third, then the rest less 25.
    const int width = grid->width();
    grid->setColumnWidth(0, width / 3);
    // The frame stretches the last column over what is left, which this width then
    // only starts from.
    grid->setColumnWidth(1, width - width / 3 - 25);
    // The command line is opened once, at the first show.
    const STRING path = std::exchange(commandLinePath, STRING());
    if (!path.isEmpty())
        openFile(path);
}

// The application name follows the title, so after opening a file it carries the path as well.
void TTavelForm::setCaption(const QString& text)
{
    setWindowTitle(text);
    QCoreApplication::setApplicationName(text);
}

void TTavelForm::enableTransform(bool enabled)
{
    MenuTransform->setEnabled(enabled);
    Transform2->setEnabled(enabled);
    OpenStylesheet1->setEnabled(enabled);
}

// Has three outcomes. A file that exists but can't be opened is reported, and the present document
// stays. A readable file is loaded. A path without a file gives an empty document that Save will
// write to that path. Unsaved changes are not asked about here; Open1Click does that before it
// calls.
void TTavelForm::openFile(const STRING& path)
{
    const std::string name(path.getText(), static_cast<std::size_t>(path.getLength()));
    std::ifstream input(name, std::ios::binary);
    if (!input.is_open() && qor::exists(path)) {
        // Showing it empty would let Save write nothing over a file the user could not read.
        errorBox(QString::fromUtf8(qor::OpenReadError(path, errno).what()));
        return;
    }
    // From here on Save writes to the new path. The return above leaves filePath with the document
    // that is still shown.
    filePath = path;
    if (input.is_open()) {
        TavelorFrame->loadDocument(input, path);
    } else {
        std::istringstream nothing;
        TavelorFrame->loadDocument(nothing, path);
    }
    setCaption(QString::fromLatin1(caption) + QLatin1Char(' ') + toQString(path));
    // Save starts out disabled and is disabled again by New; a known path makes it usable.
    MenuFileSave->setEnabled(true);
    MenuFileSaveAs->setEnabled(true);
}

// Reached through the frame's callback, and from New with empty strings, which switches the
// transform commands off.
void TTavelForm::onStylesheetChanged(const STRING& href, const STRING& type) { enableTransform(isXslStylesheet(href, type)); }

// An empty path means that there is no schema for a further instance to open.
void TTavelForm::onSchemaChanged(const STRING& schemaPath) { MenuSchemaOpen->setEnabled(!schemaPath.isEmpty()); }

bool TTavelForm::askToSave()
{
    if (!changeManager.isModified())
        return true;
    const int answer = frond::messageBox({QStringLiteral("Data changed. Want to save?"), QStringLiteral("Warning"),
                                          frond::buttonYes | frond::buttonNo | frond::buttonCancel,
                                          frond::BoxIcon::question});
    if (answer == frond::mrYes) {
        MenuFileSaveClick();
        // Yes alone is not enough: when the user cancels the file chooser, the document is still
        // modified, and the calling command must stop.
        return !changeManager.isModified();
    }
    // Cancel gives false here, so the calling command is dropped and the document stays open.
    return answer == frond::mrNo;
}

bool TTavelForm::FormCloseQuery() { return askToSave(); }

void TTavelForm::closeEvent(QCloseEvent* event)
{
    // Starts as false and is set inside the guard, so a query that throws keeps the window open
    // with its unsaved changes.
    bool mayClose = false;
    frond::runGuarded([&] { mayClose = FormCloseQuery(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with its main window, also while the viewer window shows.
    frond::terminateApplication(0);
}

void TTavelForm::New1Click()
{
    if (!askToSave())
        return;
    filePath = STRING();
    TavelorFrame->newDocument();
    // Nothing of the previous document's schema or stylesheet follows the new one.
    TavelorFrame->schemaPath = STRING();
    TavelorFrame->stylesheetHref = STRING();
    TavelorFrame->stylesheetType = STRING();
    // Assigning the frame's fields doesn't touch the menus, so both handlers are called directly
    // with empty values.
    onSchemaChanged(STRING());
    onStylesheetChanged(STRING(), STRING());
    setCaption(QString::fromLatin1(caption));
    // Without a path there is nothing to overwrite, which leaves Save As as the way to store the
    // new document.
    MenuFileSave->setEnabled(false);
    MenuFileSaveAs->setEnabled(true);
}

void TTavelForm::Open1Click()
{
    if (!askToSave())
        return;
    frond::FileChooserOptions options{QStringLiteral("Open XML File"), chooserFilters(openFilter), 0};
    QString chosen;
    if (frond::selectOpenFile(this, QString(), QString(), chosen, options))
        openFile(fromQString(chosen));
}

// The menu entry is disabled while there is no path, but askToSave also calls this for a new
// document, and then Save As has to supply one.
void TTavelForm::MenuFileSaveClick()
{
    if (filePath.isEmpty())
        MenuFileSaveAsClick();
    else
        TavelorFrame->saveDocument(filePath);
}

void TTavelForm::MenuFileSaveAsClick()
{
    frond::FileChooserOptions options{QStringLiteral("Save XML File"), chooserFilters(saveFilter), 0};
    QString chosen;
    // A cancelled chooser leaves filePath alone, so the document keeps its former target.
    if (!frond::selectSaveFile(this, QString(), QString(), chosen, options))
        return;
    filePath = fromQString(chosen);
    // Save and Save As call each other, yet this ends: with the chosen path stored, Save takes the
    // branch that writes.
    MenuFileSaveClick();
}

void TTavelForm::Exit1Click()
{
    if (!askToSave())
        return;
    // The close query asks again while the document is still modified; the program
    // ends whatever it answers.
    close();
    frond::terminateApplication(0);
}

// The clipboard commands pass on the widget that has the keyboard focus, or null when none has it,
// so the frame knows where to act.
void TTavelForm::Cut1Click() { TavelorFrame->cutToClipboard(QApplication::focusWidget()); }
void TTavelForm::Copy1Click() { TavelorFrame->copyToClipboard(QApplication::focusWidget()); }
void TTavelForm::Paste1Click() { TavelorFrame->pasteFromClipboard(QApplication::focusWidget()); }

void TTavelForm::Renderer1Click()
{
    // The viewer is held by a QPointer: null until the program's entry sets it, and null again
    // once the viewer is destroyed.
    if (!TavelorFrame->document || !viewerForm)
        return;
    viewerForm->showDocument(&changeManager);
    viewerForm->setWindowTitle(QStringLiteral("XML Viewer ") + toQString(TavelorFrame->document->fileName));
    viewerForm->show();
}

void TTavelForm::MenuSchemaTestDocumentClick()
{
    // The check answers with the problem's text; an empty answer means that no box is shown.
    const STRING problem = TavelorFrame->checkDocument();
    if (!problem.isEmpty())
        errorBox(toQString(problem));
}

void TTavelForm::MenuSchemaOpenClick()
{
    if (!TavelorFrame->schemaPath.isEmpty())
        startInstance(TavelorFrame->schemaPath);
}

void TTavelForm::MenuSchemaRefreshSchemaClick()
{
    TTavelorFrame& frame = *TavelorFrame;
    // Emptied before loading, so if loading throws, MenuSchemaOpenClick finds no path and doesn't
    // open the former schema.
    frame.schemaPath = STRING();
    if (frame.document) {
        // The document lets go of its schema information before the manager drops the schemas, and
        // the new ones are loaded after both.
        frame.document->clearSchemaInfo();
        frame.schemaManager.clear();
        frame.schemaPath = frame.schemaManager.loadSchemas(frame.document.get(), frame.document->fileName);
    } else {
        frame.schemaManager.clear();
    }
    // Open Schema follows the schemas loaded now.
    onSchemaChanged(frame.schemaPath);
}

void TTavelForm::OpenStylesheet1Click()
{
    if (isXslStylesheet(TavelorFrame->stylesheetHref, TavelorFrame->stylesheetType))
        startInstance(TavelorFrame->stylesheetHref);
}

void TTavelForm::Transform2Click()
{
    TTavelorFrame& frame = *TavelorFrame;
    // Tested again here, because the frame's fields can change without a call that updates the
    // menu.
    if (!frame.document || !isXslStylesheet(frame.stylesheetHref, frame.stylesheetType))
        return;
    try {
        qor::xml::Transformator transformator(frame.document.get(), frame.stylesheetHref);
        if (!transformator.stylesheetRoot)
            return;
        qor::xml::Document* result = transformator.transform();
        if (!result)
            return;
        const STRING text = result->generateDoc();
        if (text.isEmpty())
            return;
        // The class of the result decides who shows it: an HTML document goes to the default
        // application, anything else to another editor instance.
        const bool html = dynamic_cast<qor::html::Document*>(result) != nullptr;
        // A failed write throws before anything is opened: no old result is shown.
        const STRING written = qor::writePrivateTempFile(html ? "result.html" : "result.xml", text);
        if (html)
            openWithDefaultApplication(written);
        else
            startInstance(written);
    } catch (...) {
        frond::showFailure(std::current_exception());
    }
}

void TTavelForm::startInstance(const STRING& file)
{
    const QStringList commandLine{programPath, toQString(file)};
    // An installed starter replaces the launch and gets the whole command line, program first. The
    // call below names the program separately and lists the file as its single argument.
    if (const EditorInstanceStarter starter = tavel::services::instanceStarter().get()) {
        starter(commandLine);
        return;
    }
    qor::startProgram(fromQString(programPath), {file});
}
