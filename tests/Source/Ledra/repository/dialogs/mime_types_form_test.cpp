// The Mime Types window, offscreen: its controls, an extension typed in upper case
// stored in lower case, refused posts shown in an error box, and the lookups it
// forwards, whose cached answers the window's edits do not change.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "Source/Ledra/repository/dialogs/mime_types_form.h"
#include "frond/dialogs.h"
#include "tests/support/repository_databases.h"

namespace {

using namespace qor_test;

constexpr const char* fixture = LEDRA_TEST_FIXTURES "/mime.types";

// Notes the message boxes instead of showing them.
class NotedBoxes {
public:
    NotedBoxes()
        : previous(frond::setMessageBoxHandler([this](const frond::MessageBoxRequest& request) {
              texts.push_back(request.text.toStdString());
              return frond::mrOk;
          }))
    {
    }
    ~NotedBoxes() { frond::setMessageBoxHandler(previous); }
    NotedBoxes(const NotedBoxes&) = delete;
    NotedBoxes& operator=(const NotedBoxes&) = delete;

    std::vector<std::string> texts;

private:
    frond::MessageBoxHandler previous;
};

class MimeTypesWindow : public RepositoryTest {
protected:
    // Types a row into the window as a user would: Insert, the extension into the
    // grid's editor, the type into its cell, Post.
    void typeRow(TMimeTypesForm& form, const char* extension, const char* mimeType)
    {
        form.ButtonInsert->click();
        QSqlTableModel& table = *form.TableMimeTypes;
        const int row = table.rowCount() - 1;
        auto* editor = qobject_cast<QLineEdit*>(form.DBGridMimeTypes->indexWidget(table.index(row, table.fieldIndex(QStringLiteral("EXTENSION")))));
        ASSERT_NE(editor, nullptr) << "Insert opens the editor of the new row's extension";
        QTest::keyClicks(editor, QString::fromLatin1(extension));
        QTest::keyClick(editor, Qt::Key_Return);
        // The grid takes the editor's text in a queued call.
        QCoreApplication::processEvents();
        table.setData(table.index(row, table.fieldIndex(QStringLiteral("MIMETYPE"))), QString::fromLatin1(mimeType));
        form.ButtonPost->click();
    }

    std::string storedRows() const
    {
        return firstValue("select count(*) from I_MIME_TYPES") + ": " +
               firstValue("select min(extension) || ' ' || min(mimetype) from I_MIME_TYPES");
    }

    // A failure shown by the window lands here instead of waiting for a click.
    NotedBoxes boxes;
};

TEST_P(MimeTypesWindow, HasTheCaptionTheNavigatorAndTheGridOfTheTable)
{
    TMimeTypesForm form(nullptr, fixture);
    EXPECT_EQ(form.windowTitle().toStdString(), "Mime Types");
    EXPECT_TRUE(form.Panel1->isAncestorOf(form.DBNavigatorMimeTypes));
    std::vector<std::string> buttons;
    for (QToolButton* button : {form.ButtonFirst, form.ButtonPrior, form.ButtonNext, form.ButtonLast, form.ButtonInsert,
                                form.ButtonDelete, form.ButtonPost, form.ButtonCancel, form.ButtonRefresh}) {
        EXPECT_TRUE(form.DBNavigatorMimeTypes->isAncestorOf(button));
        buttons.push_back(button->text().toStdString());
    }
    EXPECT_EQ(buttons, (std::vector<std::string>{"First", "Prior", "Next", "Last", "Insert", "Delete", "Post", "Cancel",
                                                 "Refresh"}));

    execute(connection(), {"insert into I_MIME_TYPES ( extension, mimetype ) values ( 'txt', 'text/plain' )",
                           "insert into I_MIME_TYPES ( extension, mimetype ) values ( 'csv', 'text/csv' )"});
    form.show();
    EXPECT_EQ(boxes.texts, std::vector<std::string>{});
    ASSERT_NE(form.TableMimeTypes, nullptr);
    QSqlTableModel& table = *form.TableMimeTypes;
    const int extension = table.fieldIndex(QStringLiteral("EXTENSION"));
    const int mimeType = table.fieldIndex(QStringLiteral("MIMETYPE"));
    EXPECT_EQ(table.headerData(extension, Qt::Horizontal).toString().toStdString(), "Extension");
    EXPECT_EQ(table.headerData(mimeType, Qt::Horizontal).toString().toStdString(), "Mime Type");
    const int characterWidth = form.DBGridMimeTypes->fontMetrics().averageCharWidth();
    EXPECT_EQ(form.DBGridMimeTypes->columnWidth(extension), 10 * characterWidth);
    EXPECT_EQ(form.DBGridMimeTypes->columnWidth(mimeType), 80 * characterWidth);
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.data(table.index(0, extension)).toString().toStdString(), "csv") << "in extension order";
    form.reject();
    EXPECT_EQ(form.TableMimeTypes, nullptr) << "closing closes the table";
}

TEST_P(MimeTypesWindow, AnExtensionTypedInUpperCaseIsStoredInLowerCase)
{
    TMimeTypesForm form(nullptr, fixture);
    form.show();
    typeRow(form, "JPG", "image/jpeg");
    EXPECT_EQ(boxes.texts, std::vector<std::string>{});
    EXPECT_EQ(storedRows(), "1: jpg image/jpeg");
    // The lookups find what the window stored.
    EXPECT_EQ(bytes(form.getMimeType("photo.Jpg")), "image/jpeg");
    EXPECT_EQ(bytes(form.getExtension("image/jpeg")), "jpg");

    // The same extension again, and an empty type: the table refuses, the box says so.
    typeRow(form, "jpg", "image/other");
    typeRow(form, "png", "");
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(storedRows(), "1: jpg image/jpeg");
    form.reject();
}

TEST_P(MimeTypesWindow, EditsDoNotReachExtensionsAlreadyCached)
{
    TMimeTypesForm form(nullptr, fixture);
    EXPECT_EQ(bytes(form.getMimeType("a.pdf")), "application/pdf"); // from the fallback, stored
    form.show();
    QSqlTableModel& table = *form.TableMimeTypes;
    ASSERT_EQ(table.rowCount(), 1);
    table.setData(table.index(0, table.fieldIndex(QStringLiteral("MIMETYPE"))), QStringLiteral("application/x-edited"));
    form.ButtonPost->click();
    EXPECT_EQ(storedRows(), "1: pdf application/x-edited");
    EXPECT_EQ(bytes(form.getMimeType("b.pdf")), "application/pdf");
    form.reject();
}

INSTANTIATE_TEST_SUITE_P(Engines, MimeTypesWindow, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
