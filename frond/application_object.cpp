/*
 * Runs a program around one main window and looks up its texts in an optional .gui file. run goes
 * through the overridable steps in order and gives up early when one refuses. The lookups form a
 * chain: getString uses findGuiElement, which uses getGuiDocument, which builds its file names
 * from getProgramName and getLanguage. The program's file, the document and the strings are kept
 * after first use, so another file or language has to be set before the first lookup to count
 * there.
 */
#include "frond/application_object.h"

#include <QLocale>

#include <sys/stat.h>

#include "frond/application.h"
#include "frond/text.h"
#include "frond/window.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/xml/parser.h"

namespace frond {

namespace {

Application* registered = nullptr;

// A name that stat cannot look at is left to the reader, which reports why.
bool isReadableKind(const qor::STRING& path)
{
    struct stat status {};
    if (::stat(qor::systemName(path).c_str(), &status) != 0)
        return true;
    return S_ISREG(status.st_mode);
}

} // namespace

Application* registeredApplication() { return registered; }

Application::Application(int iconId) : iconResourceId(iconId > 0 ? iconId : 0) { registered = this; }

Application::~Application()
{
    // A newer object may have taken over the registration; destroying the older one then leaves
    // the newer in place.
    if (registered == this)
        registered = nullptr;
}

bool Application::startup(const qor::STRING&) { return false; }

// The base version makes no window, so run returns 1 unless a derived class overrides this.
CallbackWindow* Application::createMainWindow(const qor::STRING&, int) { return nullptr; }

void Application::deleteMainWindow(CallbackWindow*) {}

int Application::run(const qor::STRING& commandLine, int showMode)
{
    if (startup(commandLine))
        return 1;
    mainWindowObject = createMainWindow(commandLine, showMode);
    if (!mainWindowObject)
        return 1;
    mainWindowObject->messageLoop();
    CallbackWindow* window = mainWindowObject;
    // Cleared before the deletion, so mainWindow() answers null while deleteMainWindow runs.
    mainWindowObject = nullptr;
    deleteMainWindow(window);
    return 0;
}

qor::STRING Application::getLanguage() const
{
    if (!language.isEmpty())
        return language;
    const QLocale::Language user = QLocale::system().language();
    // The C and POSIX locales name no language; their messages are English.
    if (user == QLocale::C || user == QLocale::AnyLanguage)
        return "en";
    // Some languages have no two-letter code; the answer for them is empty and whatever longer
    // code Qt knows is taken instead.
    const QString code = QLocale::languageToCode(user, QLocale::ISO639Part1);
    return fromQString(code.isEmpty() ? QLocale::languageToCode(user) : code);
}

qor::CI_STRING Application::getProgramFile()
{
    if (programFile.isEmpty())
        programFile = qor::CI_STRING(fromQString(programFilePath()));
    return programFile;
}

void Application::setProgramFile(const qor::STRING& file)
{
    programFile = qor::CI_STRING(file);
    // The name derives from the file, so emptying it makes getProgramName work it out again.
    programName = qor::STRING();
}

qor::STRING Application::getProgramName()
{
    if (programName.isEmpty()) {
        const qor::STRING file = getProgramFile();
        // For "/opt/app/viewer.bin" slash is 8, the name is the 10 characters from 9 on, and its
        // dot at 6 leaves "viewer".
        const int slash = file.searchCharBackwards('/');
        qor::STRING name = file.subString(slash + 1, file.getLength() - slash - 1);
        const int dot = name.searchCharBackwards('.');
        if (dot >= 0)
            name = name.leftString(dot);
        programName = name;
    }
    return programName;
}

qor::xml::Document* Application::getGuiDocument()
{
    if (guiDocument)
        return guiDocument.get();
    const qor::STRING name = getProgramName();
    const qor::STRING file = getProgramFile();
    qor::STRING withLanguage = name;
    withLanguage += ".";
    withLanguage += getLanguage();
    withLanguage += ".gui";
    qor::STRING plain = name;
    plain += ".gui";
    // The current folder first: the file holds only texts, which a user may put there.
    const qor::STRING candidates[] = {withLanguage, qor::makeFullPath(file, withLanguage), plain,
                                      qor::makeFullPath(file, plain)};
    // With the name "viewer" and the language "de", "viewer.de.gui" is tried in both places before
    // "viewer.gui". The first that exists decides: when it is no regular file, the later ones are
    // not tried.
    for (const qor::STRING& candidate : candidates) {
        if (!qor::exists(candidate))
            continue;
        // A pipe or a device could keep the start waiting for a writer: no document.
        if (!isReadableKind(candidate))
            return nullptr;
        qor::xml::Parser parser(candidate);
        // When reading throws, guiDocument stays null and the next call starts the search anew.
        guiDocument = parser.readFile(false);
        guiRoot = guiDocument->getRoot();
        return guiDocument.get();
    }
    return nullptr;
}

qor::xml::Element* Application::findGuiElement(const qor::STRING& value, const qor::STRING& kind,
                                               const qor::STRING& attributeName)
{
    // Called for its effect: the base version sets guiRoot, which the search starts from. Without
    // a root the method returns before it looks at the kind, so an unknown kind throws only once a
    // document was read.
    getGuiDocument();
    if (!guiRoot)
        return nullptr;
    const char* containerName = nullptr;
    if (kind == "form")
        containerName = "forms";
    else if (kind == "frame" || kind == "scroller")
        containerName = "frames";
    else if (kind == "menu")
        containerName = "menus";
    else if (kind == "string")
        containerName = "strings";
    else
        throw qor::LibraryException("Don't know container type");
    qor::xml::Element* container = guiRoot->findElement(containerName, qor::STRING());
    if (!container)
        return nullptr;
    if (kind == "string") {
        for (uint32_t i = 0; i < container->getNumObjects(); ++i) {
            qor::xml::Element* child = container->getElement(i);
            if (child && child->getTag() == "string" && child->getAttribute(attributeName) == value)
                return child;
        }
        return nullptr;
    }
    qor::xml::XmlArray found;
    container->getAllElements(found, kind, qor::STRING());
    // Among elements with the same value, the first in the collected order wins.
    for (uint32_t i = 0; i < found.size(); ++i)
        if (found[i]->getAttribute(attributeName) == value)
            return found[i];
    return nullptr;
}

qor::STRING Application::getString(int id)
{
    const auto cached = strings.find(id);
    if (cached != strings.end())
        return cached->second;
    qor::STRING text;
    // The id is compared as decimal text: 7 finds the attribute "7" but not "07".
    if (qor::xml::Element* element = findGuiElement(fromQString(QString::number(id)), "string", "id"))
        text = element->getAttribute("caption");
    strings.emplace(id, text);
    return text;
}

} // namespace frond
