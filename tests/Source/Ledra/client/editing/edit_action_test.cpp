// "Edit..." on both engines, offscreen: for which items it is offered, and which file
// its window edits: the working copy of a file the user holds reserved here, else a
// read-only copy of the current version in the private temporary folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "Source/Ledra/client/editing/edit_action.h"
#include "Source/Ledra/client/editing/file_edit_forms.h"
#include "Source/Ledra/client/xmledit/tavelor_frame.h"
#include "Source/Ledra/repository/items/item_kinds.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;
using qor::STRING;

class EditAction : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'xml', 'text/xml' )");
        run("insert into I_MIME_TYPES ( EXTENSION, MIMETYPE ) values ( 'png', 'image/png' )");
    }

    // A version whose date lies an hour back, so that a save now reads as a change.
    std::string oldSource(const std::string& name, const std::string& content) const
    {
        const std::string path = source(name, content);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
        return path;
    }

    static FilePointer reread(int id)
    {
        const ItemPointer item = reloadItem(id);
        return FilePointer(dynamic_cast<THE_FILE*>(item.get()));
    }

    ScriptedUser user;
};

TEST_P(EditAction, IsOfferedForTextAndXmlFilesOnly)
{
    const FilePointer gone = newFile("Gone.txt", mapped->ID, source("gone.txt", "g"));
    gone->deleteItem();
    const struct {
        const char* name;
        ItemPointer item;
        bool offered;
    } cases[] = {
        {"text/plain", ItemPointer(newFile("Notes.txt", mapped->ID, source("notes.txt", "n")).get()), true},
        {"text/xml", ItemPointer(newFile("Data.xml", mapped->ID, source("data.xml", "<a/>")).get()), true},
        {"text/html", ItemPointer(newFile("Page.html", mapped->ID, source("page.html", "<p>")).get()), true},
        {"image/png", ItemPointer(newFile("Logo.png", mapped->ID, source("logo.png", "png")).get()), false},
        {"a folder", mapped, false},
        {"a file in the trash", reloadItem(gone->ID), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editAction().acceptItem(*c.item), c.offered);
    }
    EXPECT_EQ(editAction().getGroup(), ActionGroup::versions);
    EXPECT_STREQ(editAction().getLabel(), "Edit...");
    const struct {
        const char* type;
        bool xml;
    } editors[] = {{"text/xml", true},   {"text/xsl", true},   {"text/xsd", true},  {"application/xml", true},
                   {"text/html", true},  {"text/plain", false}, {"text/css", false}};
    for (const auto& e : editors)
        EXPECT_EQ(editsAsXml(e.type), e.xml) << e.type;
}

TEST_P(EditAction, AFileReservedHereEditsItsWorkingCopy)
{
    const FilePointer notes = newFile("Notes.txt", mapped->ID, oldSource("notes.txt", "line one\r\nsome word"));
    notes->reserve(0);
    notes->save();
    const std::string workingCopy = local + "/Notes.txt";
    std::filesystem::remove(workingCopy);
    std::unique_ptr<TFileEditForm> form(editFile(*notes));
    EXPECT_EQ(form->path().toStdString(), workingCopy);
    EXPECT_EQ(contentOf(workingCopy), "line one\r\nsome word") << "written from the current version when missing";
    EXPECT_EQ(form->windowTitle(), "Edit Notes.txt");
    ASSERT_TRUE(form->saveAction->isEnabled());
    auto& memo = *dynamic_cast<TTextFileEditForm&>(*form).memo;
    memo.document()->find("word").insertText("WORD");
    ASSERT_TRUE(form->save());
    EXPECT_EQ(contentOf(workingCopy), "line one\r\nsome WORD");
    EXPECT_EQ(bytes(reread(notes->ID)->getLocalStatus(true)), LocalStatus::newer);
}

TEST_P(EditAction, AFileNotReservedByTheUserHereOpensReadOnlyFromThePrivateFolder)
{
    const FilePointer notes = newFile("Notes.txt", mapped->ID, source("notes.txt", "stored"));
    const std::string workingCopy = local + "/Notes.txt";
    writeBytes(workingCopy, "the local file");
    const struct {
        const char* name;
        int reservedBy; // 0: not reserved
    } cases[] = {
        {"not reserved", 0},
        {"reserved by another user", 4711},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reservedBy)
            run("update item_tree set reservedby = " + std::to_string(c.reservedBy) + ", reservedon = 'elsewhere' "
                "where id = " + std::to_string(notes->ID));
        const FilePointer file = reread(notes->ID);
        std::unique_ptr<TFileEditForm> form(editFile(*file));
        const std::string path = form->path().toStdString();
        EXPECT_NE(path, workingCopy);
        EXPECT_EQ(path.rfind(bytes(getTempDirectory()), 0), 0u) << path;
        EXPECT_EQ(contentOf(path), "stored");
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0333, 0u) << "no write and no exec bits";
        EXPECT_TRUE(form->isReadOnly());
        EXPECT_FALSE(form->saveAction->isEnabled());
        EXPECT_EQ(contentOf(workingCopy), "the local file");
    }
}

TEST_P(EditAction, PerformOpensTheXmlEditorForXml)
{
    const FilePointer data = newFile("Data.xml", mapped->ID, source("data.xml", "<root><child/></root>"));
    EXPECT_EQ(editAction().perform(ItemPointer(data.get())), ActionResult::nothing);
    TXmlFileEditForm* shown = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TXmlFileEditForm*>(window); form && form->isVisible())
            shown = form;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "Edit Data.xml");
    ASSERT_NE(shown->frame->document, nullptr);
    delete shown;
}

INSTANTIATE_TEST_SUITE_P(Engines, EditAction, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
