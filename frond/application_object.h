#pragma once
// The program's application object: its file and name, the language of its texts, the
// optional .gui file beside it (forms, frames, menus and strings) with the strings read
// from it, and the loop around its main window. One is made in every program's entry;
// library code asks the registered one (registeredApplication) and skips its step
// while none is there.
//
// Left out, as Linux programs have no resource modules, string tables or icon
// resources (Qt finds its resources by name): the instance handle, a resource module,
// string and icon resources. getString reads the .gui file alone, windows show Qt's
// application icon and the icon id is only kept.

#include <map>
#include <memory>

#include "qor/string.h"

namespace qor::xml {
class Document;
class Element;
class XmlContainer;
} // namespace qor::xml

namespace frond {

class CallbackWindow;

class Application {
public:
    // An icon id above 0 is kept, anything else is 0 (none). Registers the object.
    explicit Application(int iconId);
    // Unregisters the object when it is the registered one.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // True stops run before the main window is made.
    virtual bool startup(const qor::STRING& commandLine);
    // The document of the .gui file, read on first need; null while none is found,
    // and every call searches again. OpenReadError when the file found cannot be read.
    virtual qor::xml::Document* getGuiDocument();
    // The program's main window, made and shown; null when it cannot be made.
    virtual CallbackWindow* createMainWindow(const qor::STRING& commandLine, int showMode);
    // Called after the main window's loop ended.
    virtual void deleteMainWindow(CallbackWindow* window);
    // startup, createMainWindow and the main window's loop, which its WM_DESTROY ends,
    // then deleteMainWindow: 0; 1 when startup refuses or there is no main window.
    virtual int run(const qor::STRING& commandLine, int showMode);

    // The language set, else the user's (an ISO 639 code such as "de").
    qor::STRING getLanguage() const;
    void setLanguage(const qor::STRING& language) { this->language = language; }
    // The program's file (the running program's, taken once, unless one was set).
    qor::CI_STRING getProgramFile();
    void setProgramFile(const qor::STRING& file);
    // The file's name after the last '/' and before its last dot.
    qor::STRING getProgramName();

    // The element of the kind whose attribute has the value, in the container of its
    // kind ("form" in "forms", "frame" and "scroller" in "frames", "menu" in "menus",
    // "string" in "strings" as a direct child only); null when there is none.
    // LibraryException "Don't know container type" for any other kind.
    qor::xml::Element* findGuiElement(const qor::STRING& value, const qor::STRING& kind,
                                      const qor::STRING& attributeName);
    // The caption of the .gui file's string with the id; "" when there is none. Each
    // id is looked up once: the answer, empty or not, is kept.
    qor::STRING getString(int id);

    int iconId() const { return iconResourceId; }
    CallbackWindow* mainWindow() const { return mainWindowObject; }

private:
    qor::STRING language;
    qor::STRING programName;
    qor::CI_STRING programFile;
    int iconResourceId = 0;
    CallbackWindow* mainWindowObject = nullptr;
    std::unique_ptr<qor::xml::Document> guiDocument;
    qor::xml::XmlContainer* guiRoot = nullptr;
    std::map<int, qor::STRING> strings;
};

// The application the program registered last; null when none lives.
Application* registeredApplication();

} // namespace frond
