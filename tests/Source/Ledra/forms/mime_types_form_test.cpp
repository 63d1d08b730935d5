// The Mime Types window, offscreen: its controls, rows typed into the grid as a user
// types them (an extension in upper case is stored in lower case), refused posts shown
// in an error box, and the lookups it forwards, whose cached answers the window's
// edits do not change.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

#include "Source/Ledra/forms/data_set.h"
#include "Source/Ledra/forms/mime_types_form.h"
#include "Source/Ledra/forms/record_navigator.h"
#include "tests/support/repository_databases.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

constexpr const char* fixture = LEDRA_TEST_FIXTURES "/mime.types";

class MimeTypesWindow : public RepositoryTest {
protected:
    QSqlTableModel& table() { return *form.TableMimeTypes->table(); }
    int column(const char* name) { return table().fieldIndex(QString::fromLatin1(name)); }

    // Types the text into the grid's cell of the column in the current row, as a user
    // does: the cell's editor, the keys, Return (or, without it, the editor left open).
    void typeIntoCell(const char* columnName, const char* text, bool pressReturn = true)
    {
        const QModelIndex cell = table().index(form.DBGridMimeTypes->currentIndex().row(), column(columnName));
        form.DBGridMimeTypes->setCurrentIndex(cell);
        form.DBGridMimeTypes->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(form.DBGridMimeTypes->indexWidget(cell));
        ASSERT_NE(editor, nullptr) << columnName;
        editor->selectAll(); // what is typed replaces the cell's text
        QTest::keyClicks(editor, QString::fromLatin1(text));
        if (!pressReturn)
            return;
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the grid takes the editor's text in a queued call
    }

    // Insert, the extension and the type typed into the new row, Post.
    void typeRow(const char* extension, const char* mimeType)
    {
        form.DBNavigatorMimeTypes->ButtonInsert->click();
        EXPECT_EQ(form.DBGridMimeTypes->currentIndex().column(), column("EXTENSION")) << "a new row starts there";
        typeIntoCell("EXTENSION", extension);
        typeIntoCell("MIMETYPE", mimeType);
        form.DBNavigatorMimeTypes->ButtonPost->click();
    }

    std::string storedRows() const
    {
        return firstValue("select count(*) from I_MIME_TYPES") + ": " +
               firstValue("select min(extension) || ' ' || min(mimetype) from I_MIME_TYPES");
    }

    // A failure shown by the window lands here instead of waiting for a click.
    ScriptedUser user;
    TMimeTypesForm form{nullptr, fixture};
};

TEST_P(MimeTypesWindow, HasTheCaptionTheNavigatorAndTheGridOfTheTable)
{
    EXPECT_EQ(form.windowTitle().toStdString(), "Mime Types");
    EXPECT_TRUE(form.Panel1->isAncestorOf(form.DBNavigatorMimeTypes));
    execute(connection(), {"insert into I_MIME_TYPES ( extension, mimetype ) values ( 'txt', 'text/plain' )",
                           "insert into I_MIME_TYPES ( extension, mimetype ) values ( 'csv', 'text/csv' )"});
    form.show();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    ASSERT_EQ(form.TableMimeTypes->state(), DataSet::browsing);
    EXPECT_EQ(table().headerData(column("EXTENSION"), Qt::Horizontal).toString().toStdString(), "Extension");
    EXPECT_EQ(table().headerData(column("MIMETYPE"), Qt::Horizontal).toString().toStdString(), "Mime Type");
    // The fields' display widths in characters, or the title's width where that is more.
    const int characterWidth = form.DBGridMimeTypes->fontMetrics().averageCharWidth();
    const QHeaderView& header = *form.DBGridMimeTypes->horizontalHeader();
    EXPECT_EQ(form.DBGridMimeTypes->columnWidth(column("EXTENSION")),
              std::max(10 * characterWidth, header.sectionSizeHint(column("EXTENSION"))));
    EXPECT_EQ(form.DBGridMimeTypes->columnWidth(column("MIMETYPE")), 80 * characterWidth);
    ASSERT_EQ(table().rowCount(), 2);
    EXPECT_EQ(form.TableMimeTypes->field("EXTENSION").toString().toStdString(), "csv") << "in extension order";
    // The grid and the navigator move the table together.
    form.DBNavigatorMimeTypes->ButtonNext->click();
    EXPECT_EQ(form.DBGridMimeTypes->currentIndex().row(), 1);
    form.DBGridMimeTypes->setCurrentIndex(table().index(0, column("MIMETYPE")));
    EXPECT_EQ(form.TableMimeTypes->row(), 0);
    form.reject();
    EXPECT_EQ(form.TableMimeTypes->state(), DataSet::inactive) << "closing closes the table";
}

TEST_P(MimeTypesWindow, AnExtensionTypedInUpperCaseIsStoredInLowerCase)
{
    form.show();
    typeRow("JPG", "image/jpeg");
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    EXPECT_EQ(storedRows(), "1: jpg image/jpeg");
    // The lookups find what the window stored.
    EXPECT_EQ(bytes(form.getMimeType("photo.Jpg")), "image/jpeg");
    EXPECT_EQ(bytes(form.getExtension("image/jpeg")), "jpg");

    // The same extension again, and an empty type: the table refuses, the box says so,
    // and the row waits to be corrected or cancelled.
    for (const auto& [extension, mimeType] : {std::pair{"jpg", "image/other"}, std::pair{"png", ""}}) {
        SCOPED_TRACE(extension);
        user.seen.clear();
        typeRow(extension, mimeType);
        ASSERT_EQ(user.seen.size(), 1u);
        EXPECT_EQ(user.seen[0].substr(0, 27), "box: Database Query Failed:");
        EXPECT_EQ(form.TableMimeTypes->state(), DataSet::inserting);
        form.DBNavigatorMimeTypes->ButtonCancel->click();
    }
    EXPECT_EQ(storedRows(), "1: jpg image/jpeg");
    EXPECT_EQ(table().rowCount(), 1);
}

TEST_P(MimeTypesWindow, ATypeLeftInItsOpenCellIsPostedByPost)
{
    form.show();
    form.DBNavigatorMimeTypes->ButtonInsert->click();
    typeIntoCell("EXTENSION", "pdf");
    typeIntoCell("MIMETYPE", "application/pdf", false);
    QTest::mouseClick(form.DBNavigatorMimeTypes->ButtonPost, Qt::LeftButton);
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    EXPECT_EQ(storedRows(), "1: pdf application/pdf");
}

TEST_P(MimeTypesWindow, ACellLeftAsItWasLeavesTheRowUnedited)
{
    execute(connection(), {"insert into I_MIME_TYPES ( extension, mimetype ) values ( 'txt', 'text/plain' )"});
    form.show();
    typeIntoCell("MIMETYPE", "text/plain");
    EXPECT_EQ(form.TableMimeTypes->state(), DataSet::browsing);
    typeIntoCell("MIMETYPE", "text/other");
    EXPECT_EQ(form.TableMimeTypes->state(), DataSet::editing);
    // The extension column takes no more than the 16 characters it holds.
    const QModelIndex cell = table().index(0, column("EXTENSION"));
    form.DBGridMimeTypes->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(form.DBGridMimeTypes->indexWidget(cell));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 16);
}

TEST_P(MimeTypesWindow, EditsDoNotReachExtensionsAlreadyCached)
{
    EXPECT_EQ(bytes(form.getMimeType("a.pdf")), "application/pdf"); // from the fallback, stored
    form.show();
    ASSERT_EQ(table().rowCount(), 1);
    typeIntoCell("MIMETYPE", "application/x-edited");
    EXPECT_EQ(form.TableMimeTypes->state(), DataSet::editing);
    form.DBNavigatorMimeTypes->ButtonPost->click();
    EXPECT_EQ(user.seen, std::vector<std::string>{});
    EXPECT_EQ(storedRows(), "1: pdf application/x-edited");
    EXPECT_EQ(bytes(form.getMimeType("b.pdf")), "application/pdf");
    form.reject();
}

INSTANTIATE_TEST_SUITE_P(Engines, MimeTypesWindow, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
