/*
 * Checks frond::Application against real files in temporary folders: which .gui file it takes,
 * what program name, language and icon it reports, how it looks up elements and strings, and how
 * run drives the hooks of a derived class. A test usually builds an object, sets its program file
 * and then asks, since the document is loaded on the first request, not in the constructor. A
 * loaded document stays with its object, so a test that needs another file read builds a new
 * object. The current folder and the registered application are shared by the whole process, so
 * the order in which objects are created and destroyed matters here.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../qor/support.h"
#include "frond/application_object.h"
#include "frond/window.h"
#include "qor/exceptions.h"
#include "qor/xml/node.h"

namespace {

// Runs in a folder of its own: the .gui files of the current folder come first.
class InFolder {
public:
    // The old folder is saved in the initializer, before the body changes it. If the new folder
    // cannot be entered, the constructor throws and the destructor does not run, so nothing needs
    // restoring.
    explicit InFolder(const std::string& folder) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder()
    {
        // The overload with an error code does not throw when the folder cannot be entered; an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }
    // A copy would switch the folder back a second time, at whatever moment it died.
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path previous;
};

// The caption is pasted in unescaped, so a caller that wants sound XML must pass no quote,
// ampersand or angle bracket.
std::string guiWithString(const std::string& caption)
{
    return "<?xml version=\"1.0\"?><gui><strings><string id=\"1\" caption=\"" + caption +
           "\"/></strings></gui>";
}

// A program "tool" in <tmp>/bin, started in <tmp>/work, with the language "de".
struct ToolProgram {
    // Must stay the first member: the two paths below are built from it, and members are
    // initialized in the order of their declaration.
    qor_test::TempFolder tmp;
    std::string bin = tmp / "bin";
    std::string work = tmp / "work";
    ToolProgram()
    {
        std::filesystem::create_directory(bin);
        std::filesystem::create_directory(work);
    }
    // The file bin/tool is never created; its path alone gives the program's name and folder. The
    // fixed language keeps the result independent of the user's locale.
    void prepare(frond::Application& application) const
    {
        application.setLanguage("de");
        application.setProgramFile((bin + "/tool").c_str());
    }
};

TEST(ApplicationGuiDocument, TakesTheFirstFileOfTheSearchOrder)
{
    ToolProgram program;
    // Each file names itself in string 1; removed one by one, the next one is read.
    const std::vector<std::string> files = {program.work + "/tool.de.gui", program.bin + "/tool.de.gui",
                                            program.work + "/tool.gui", program.bin + "/tool.gui"};
    for (const std::string& file : files)
        qor_test::writeBytes(file, guiWithString(file));
    // Declared after program, so it is destroyed first and the process has left the temporary
    // folder before that goes away.
    const InFolder inWork(program.work);
    // Runs one round past the last index: with four files, rounds 0 to 3 each read and then remove
    // one, and round 4 finds none.
    for (std::size_t removed = 0; removed <= files.size(); ++removed) {
        SCOPED_TRACE(removed);
        frond::Application application(0);
        program.prepare(application);
        if (removed < files.size()) {
            ASSERT_NE(application.getGuiDocument(), nullptr);
            EXPECT_EQ(std::string(application.getString(1).getText()), files[removed]);
            std::filesystem::remove(files[removed]);
        } else {
            // Without a document, lookups give an empty string and null instead of throwing.
            EXPECT_EQ(application.getGuiDocument(), nullptr);
            EXPECT_EQ(std::string(application.getString(1).getText()), "");
            EXPECT_EQ(application.findGuiElement("1", "string", "id"), nullptr);
        }
    }
}

TEST(ApplicationGuiDocument, SearchesAgainWhileNoFileWasFound)
{
    ToolProgram program;
    frond::Application application(0);
    program.prepare(application);
    // The current folder is not changed here but is still searched first, so it must hold no
    // tool.gui or tool.de.gui of its own. The same object is asked again below, which shows that a
    // failed search is not remembered.
    EXPECT_EQ(application.getGuiDocument(), nullptr);
    qor_test::writeBytes(program.bin + "/tool.gui", guiWithString("late"));
    ASSERT_NE(application.getGuiDocument(), nullptr);
    EXPECT_EQ(std::string(application.getString(1).getText()), "late");
}

TEST(ApplicationProgramName, IsTheFileNameBeforeItsLastDot)
{
    // A dot in a folder name does not count, and only the last dot of the file name cuts. In
    // "/x/.tool" that dot is the first character, so nothing is left, whereas std::filesystem's
    // stem() would give ".tool".
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        {"/a.b/tool", "tool"},
        {"/x/tool.bin", "tool"},
        {"/x/tool.d.bin", "tool.d"},
        {"tool", "tool"},
        {"/x/.tool", ""},
    };
    for (const auto& row : cases) {
        frond::Application application(0);
        application.setProgramFile(row.file);
        EXPECT_EQ(std::string(application.getProgramName().getText()), row.name) << row.file;
    }
}

TEST(ApplicationProgramName, OfTheRunningProgramIsItsFileName)
{
    frond::Application application(0);
    const std::string file = application.getProgramFile().getText();
    // With no program file set, the path is that of the running executable, which Linux gives as
    // the target of this link.
    EXPECT_EQ(file, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(std::string(application.getProgramName().getText()),
              std::filesystem::path(file).stem().string());
}

TEST(ApplicationLanguage, IsTheSetOneElseALanguageCode)
{
    frond::Application application(0);
    // This value depends on the machine, so only its form is checked: a locale such as "de_DE" has
    // to arrive without its country part. It must be read before setLanguage replaces it.
    const std::string user = application.getLanguage().getText();
    EXPECT_GE(user.size(), 2u);
    EXPECT_EQ(user.find('_'), std::string::npos);
    application.setLanguage("de");
    EXPECT_EQ(std::string(application.getLanguage().getText()), "de");
}

TEST(ApplicationIcon, KeepsAnIdAboveZeroOnly)
{
    const struct {
        int given;
        int kept;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {107, 107}};
    for (const auto& row : cases) {
        const frond::Application application(row.given);
        EXPECT_EQ(application.iconId(), row.kept) << row.given;
    }
}

TEST(ApplicationRegistration, TheLatestObjectIsRegistered)
{
    auto first = std::make_unique<frond::Application>(0);
    EXPECT_EQ(frond::registeredApplication(), first.get());
    {
        frond::Application second(0);
        EXPECT_EQ(frond::registeredApplication(), &second);
        // Destroying the older object must leave the newer one's registration alone; a destructor
        // that cleared it unconditionally would fail the next check.
        first.reset();
        EXPECT_EQ(frond::registeredApplication(), &second);
    }
    EXPECT_EQ(frond::registeredApplication(), nullptr);
}

// The name "s1" belongs to both a frame and a scroller, so only a lookup that compares the tag as
// well can tell them apart. The "s2" scroller and string 8 exist but lie where a lookup must not
// reach them.
const char* const guiFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<gui>
  <forms>
    <group><form name="main" caption="Main form"/></group>
    <form name="other"/>
  </forms>
  <frames>
    <frame name="s1" caption="a frame"/>
    <box><scroller name="s1" caption="a scroller"/></box>
  </frames>
  <menus><menu name="file" caption="a menu"/></menus>
  <strings>
    <string id="7" caption="Seven"/>
    <group><string id="8" caption="Nested"/></group>
    <string id="9" caption="N&#228;he"/>
  </strings>
  <scroller name="s2"/>
</gui>
)";

// The application is constructed before SetUp writes the file, which works because nothing is read
// until a test asks. The language is "de" but only tool.gui exists, so these tests also go through
// the fallback to the file without a language.
class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qor_test::writeBytes(tmp / "tool.gui", guiFixture);
        application.setLanguage("de");
        application.setProgramFile((tmp / "tool").c_str());
    }
    qor_test::TempFolder tmp;
    frond::Application application{0};
};

TEST_F(GuiFixture, FindsElementsInTheContainerOfTheirKind)
{
    const struct {
        const char* value;
        const char* kind;
        const char* attribute;
        const char* found; // the found element's "caption"; null: none
    } cases[] = {
        {"main", "form", "name", "Main form"}, // nested inside the container
        {"s1", "scroller", "name", "a scroller"},
        {"s1", "frame", "name", "a frame"},
        {"s2", "scroller", "name", nullptr}, // outside "frames"
        {"file", "menu", "name", "a menu"},
        {"7", "string", "id", "Seven"},
        {"8", "string", "id", nullptr}, // strings are direct children only
        {"main", "menu", "name", nullptr},
        {"Main form", "form", "caption", "Main form"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.value) + " " + row.kind);
        // The kind selects the container as well as the tag: a scroller is looked for under
        // "frames", at any depth there.
        qor::xml::Element* element = application.findGuiElement(row.value, row.kind, row.attribute);
        if (!row.found) {
            EXPECT_EQ(element, nullptr);
            continue;
        }
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(std::string(element->getTag().getText()), row.kind);
        EXPECT_EQ(std::string(element->getAttribute("caption").getText()), row.found);
    }
}

TEST_F(GuiFixture, AnUnknownKindThrows)
{
    // Caught by hand instead of with EXPECT_THROW because the message is checked too.
    try {
        application.findGuiElement("main", "widget", "name");
        FAIL() << "no exception";
    } catch (const qor::LibraryException& e) {
        EXPECT_STREQ(e.what(), "Don't know container type");
    }
}

TEST_F(GuiFixture, StringsAreReadOnceAndKept)
{
    EXPECT_EQ(std::string(application.getString(7).getText()), "Seven");
    // Character 228 is 0xE4, which UTF-8 writes as the two bytes C3 A4.
    EXPECT_EQ(application.getString(9).utf8Bytes(), "N\xc3\xa4he");
    // Asked once before the file changes, so that the later request for 99 tests a miss that has
    // already happened.
    EXPECT_EQ(std::string(application.getString(99).getText()), "");
    // Changed on disk, the file is not read again: neither found nor missing strings.
    qor_test::writeBytes(tmp / "tool.gui", "<gui><strings><string id=\"99\" caption=\"new\"/>"
                                             "<string id=\"7\" caption=\"changed\"/></strings></gui>");
    EXPECT_EQ(std::string(application.getString(99).getText()), "");
    EXPECT_EQ(std::string(application.getString(7).getText()), "Seven");
    // A fresh object reads the new file.
    frond::Application fresh(0);
    // No language is set, which makes no difference: tool.gui is the only file in the folder.
    fresh.setProgramFile((tmp / "tool").c_str());
    EXPECT_EQ(std::string(fresh.getString(99).getText()), "new");
}

TEST(ApplicationGuiDocument, AFileTheUserCannotReadIsReportedWithItsPath)
{
    qor_test::TempFolder tmp;
    ::chmod(tmp.root.c_str(), 0755);
    // The folder is open to everyone with mode 0755 while the file gets 0600, so it is the file
    // itself that refuses the other user.
    const std::string file = tmp / "tool.gui";
    qor_test::writeBytes(file, guiWithString("secret"));
    ::chmod(file.c_str(), 0600);
    qor_test::asOrdinaryUser([&] {
        frond::Application application(0);
        application.setProgramFile((tmp / "tool").c_str());
        try {
            application.getString(1);
            ADD_FAILURE() << "no exception";
        } catch (const qor::OpenReadError& e) {
            const std::string message = e.what();
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for a prefix.
            EXPECT_EQ(message.rfind("File Open For Read Failed", 0), 0u) << message;
            EXPECT_NE(message.find(file), std::string::npos) << message;
        }
    });
}

// Files that are no sound .gui file: the start goes on with a document or none.
TEST(ApplicationGuiDocument, BrokenFilesNeverStopTheStart)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(109);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    // None of the 2000 forms is closed, so the strings element ends up inside the innermost one
    // and not directly under the root. String 1 is therefore expected to be empty although the
    // text contains it.
    std::string nested = "<gui><forms>";
    for (int i = 0; i < 2000; ++i)
        nested += "<form name=\"f" + std::to_string(i) + "\">";
    nested += "<strings><string id=\"1\" caption=\"deep\"/></strings>";
    const struct {
        const char* what;
        std::string bytes; // empty: a FIFO
        bool document;
        // Null asks only for some text, without saying which.
        const char* string1;
    } cases[] = {
        {"random bytes", noise, true, ""},
        {"cut inside a tag", "<gui><strings><string id=\"1\" caption=\"cut\"/><string id=\"2\" capt", true, "cut"},
        {"not UTF-8 under a UTF-8 declaration",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gui><strings><string id=\"1\" caption=\"\xff\xfe\xc3\"/>"
         "</strings></gui>",
         true, nullptr},
        {"a FIFO", "", false, ""},
        {"2,000 nested forms", nested, true, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        qor_test::TempFolder tmp;
        const std::string file = tmp / "tool.gui";
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here; an
        // application that simply opened it would hang the test.
        if (row.bytes.empty())
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            qor_test::writeBytes(file, row.bytes);
        frond::Application application(0);
        application.setProgramFile((tmp / "tool").c_str());
        EXPECT_EQ(application.getGuiDocument() != nullptr, row.document);
        const qor::STRING text = application.getString(1);
        if (row.string1)
            EXPECT_EQ(std::string(text.getText()), row.string1);
        else
            EXPECT_FALSE(text.isEmpty()); // the bytes' text, whatever became of them
        EXPECT_EQ(std::string(application.getString(2).getText()), "");
        // Compared with the label of the last row, so the two texts must be changed together. Form
        // f999 lies a thousand levels deep, which shows that the nesting is kept and searched that
        // far.
        const bool deep = std::string(row.what) == "2,000 nested forms";
        EXPECT_EQ(application.findGuiElement("f0", "form", "name") != nullptr, deep);
        EXPECT_EQ(application.findGuiElement("f999", "form", "name") != nullptr, deep);
    }
}

// A main window that records its destruction.
class MainWindow : public frond::ChildWindow {
public:
    using frond::ChildWindow::ChildWindow;
    qor::STRING getWindowClassName() override { return "TEST_MAIN"; }
};

// Stands in for a real program: each overridden hook notes its name in steps, and the two flags
// choose where run is made to stop.
class ProgramApplication : public frond::Application {
public:
    ProgramApplication() : frond::Application(-1) {}
    bool refuse = false;
    bool makeWindow = true;
    std::vector<std::string> steps;
    std::unique_ptr<MainWindow> window;

    // Returning true means stop: run then ends with status 1 and createMainWindow is not called.
    bool startup(const qor::STRING&) override
    {
        steps.push_back("startup");
        return refuse;
    }
    frond::CallbackWindow* createMainWindow(const qor::STRING&, int) override
    {
        steps.push_back("createMainWindow");
        if (!makeWindow)
            return nullptr;
        window = std::make_unique<MainWindow>();
        window->create();
        // Once the loop runs, the window is destroyed.
        QTimer::singleShot(0, [this] { window->dispatchMessage(frond::WM_DESTROY, 0, 0); });
        // The caller gets a plain pointer, while the unique_ptr member keeps ownership.
        return window.get();
    }
    // Only records the call. Deleting the window here as well would free it twice, since the
    // member still owns it; a pointer to any other window gives a different text and fails the
    // comparison of the steps.
    void deleteMainWindow(frond::CallbackWindow* main) override
    {
        steps.push_back(main == window.get() ? "deleteMainWindow" : "deleteMainWindow of another");
    }
};

TEST(ApplicationRun, RunsTheMainWindowUntilItIsDestroyed)
{
    // A start that is refused or makes no window gives status 1, and deleteMainWindow is called
    // only where a window was made.
    const struct {
        bool refuse;
        bool makeWindow;
        int status;
        std::vector<std::string> steps;
    } cases[] = {
        {true, true, 1, {"startup"}},
        {false, false, 1, {"startup", "createMainWindow"}},
        {false, true, 0, {"startup", "createMainWindow", "deleteMainWindow"}},
    };
    for (const auto& row : cases) {
        ProgramApplication application;
        application.refuse = row.refuse;
        application.makeWindow = row.makeWindow;
        EXPECT_EQ(application.run("", 1), row.status);
        EXPECT_EQ(application.steps, row.steps);
        // In the last case the window object still exists in the member, so null here shows that
        // run itself let go of it.
        EXPECT_EQ(application.mainWindow(), nullptr);
    }
}

} // namespace
