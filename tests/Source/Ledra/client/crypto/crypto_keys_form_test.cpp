// The recipient keys dialog offscreen: its lists, Add and Remove, what OK stores (an
// authenticated container under a fresh content key each time), Cancel,
// a failure on OK, a user who is no recipient, and a reserved file's working copy.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <string>

#include "Source/Ledra/client/crypto/crypto_keys_form.h"
#include "frond/silent_abort.h"
#include "tests/Source/Ledra/crypto/crypto_rows.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

std::string names(const QListWidget& list)
{
    std::string text;
    for (int i = 0; i < list.count(); ++i)
        text += (i ? "," : "") + list.item(i)->text().toStdString();
    return text;
}

// Makes the name the current item, which Add and Remove then act on. The ASSERT leaves only this
// helper, so after a failed search the test goes on with the old choice.
void choose(QListWidget& list, const char* name)
{
    const QList<QListWidgetItem*> found = list.findItems(QString::fromLatin1(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    list.setCurrentItem(found.front());
}

class CryptoKeys : public CryptoRows {
protected:
    void SetUp() override
    {
        CryptoRows::SetUp();
        // A skip in the base class returns only from its own SetUp, so it has to be asked for here
        // before the file is made.
        if (IsSkipped())
            return;
        file = newCryptoFile("doc.txt", mapped->ID, source("doc.txt", "the document"));
        addRecipientAsIs(*file, "bob");
        // Not a user name that can be a path: never listed.
        writeBytes(root + "/keys/...key_pub", readBytes(root + "/keys/carol.key_pub"));
    }

    // Calling this again on the same form reads the recipients from the file anew, which the tests
    // use to see what was really stored.
    void show()
    {
        form.item = ItemPointer(file.get());
        form.FormShow();
    }

    // Declared before the form, so the form and the item pointer it holds go first.
    CryptoPointer file;
    TCryptoKeysForm form;
};

TEST_P(CryptoKeys, ListsRecipientsRightAndOtherPublishedKeysLeft)
{
    show();
    EXPECT_EQ(form.windowTitle().toStdString(), "Crypto Keys");
    EXPECT_EQ(form.size(), QSize(398, 255));
    EXPECT_EQ(form.ButtonAdd->geometry(), QRect(160, 16, 75, 25));
    EXPECT_EQ(form.ListBoxSelected->geometry(), QRect(248, 16, 137, 185));
    EXPECT_EQ(names(*form.ListBoxSelected), "alice,bob");
    // Only carol is left over: alice and bob are recipients already, and the file "...key_pub"
    // would stand for a user named "..".
    EXPECT_EQ(names(*form.ListBoxAvailable), "carol");
}

// Every change of the recipients stores the document under a fresh content key.
TEST_P(CryptoKeys, AddingAndRemovingEachGiveAFreshKey)
{
    show();
    choose(*form.ListBoxAvailable, "carol");
    form.ButtonAdd->click();
    EXPECT_EQ(names(*form.ListBoxSelected), "alice,bob,carol");
    form.ButtonOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(recipientsOf(*file, 3), "alice,bob,carol");
    // Both versions hold the same document, so differing content shows that it was encrypted anew
    // and not just given another list of recipients.
    EXPECT_NE(contentOfContainer(*file, 3), contentOfContainer(*file, 2));
    EXPECT_EQ(decryptedVersion(*file, 3), "the document");

    show();
    choose(*form.ListBoxSelected, "bob");
    form.ButtonRemove->click();
    EXPECT_EQ(names(*form.ListBoxAvailable), "bob");
    form.ButtonOK->click();
    EXPECT_EQ(recipientsOf(*file, 4), "alice,carol");
    EXPECT_NE(contentOfContainer(*file, 4), contentOfContainer(*file, 3));
    EXPECT_EQ(decryptedVersion(*file, 4), "the document");
    addUser(3, "carol");
    actAs(3);
    EXPECT_EQ(decryptedVersion(*file, 4), "the document");
    // User 2 is bob, removed in version 4, so his key no longer opens it, while carol, added in
    // version 3, still reads the document.
    actAs(2);
    EXPECT_EQ(outcome([&] { decryptedVersion(*file, 4); }), "BadKeyError: Bad Key");
}

// A block-form container kept from before authenticated containers: OK stores it
// authenticated under a fresh key, and every recipient opens the same document.
TEST_P(CryptoKeys, KeptBlockFormContainerIsStoredAuthenticated)
{
    const std::string fixtures = LEDRA_CRYPTO_FIXTURES;
    // The kept container was made for the key pairs among the fixtures, so these take the place of
    // the pairs alice and bob had.
    for (const char* name : {"alice", "bob"}) {
        pairs[name] = fixtures + "/" + name;
        publish(name);
    }
    actAs(1);
    qor::CryptoShared kept;
    readContainer((fixtures + "/report-v1.txt.crypted").c_str(), kept);
    file->addContainerVersion(kept, "");
    // Byte 12 is the low byte of the header's version: 1 for the kept form here, 2 once OK has
    // stored the container again.
    ASSERT_EQ(static_cast<unsigned char>((*storedBytes(storageOf(file->fileId, 3)))[12]), 1);
    show();
    choose(*form.ListBoxAvailable, "carol");
    form.ButtonAdd->click();
    form.ButtonOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const std::string stored = *storedBytes(storageOf(file->fileId, 4));
    // The length is given because the second byte is zero and would otherwise end the text.
    EXPECT_EQ(stored.substr(12, 2), std::string("\x02\0", 2)) << "the header's version";
    EXPECT_EQ(recipientsOf(*file, 4), "alice,bob,carol");
    const std::string text = readBytes(fixtures + "/report-v1.txt");
    addUser(3, "carol");
    for (const int user : {1, 2, 3}) {
        actAs(user);
        EXPECT_EQ(decryptedVersion(*file, 4), text) << user;
    }
}

TEST_P(CryptoKeys, TheLastRecipientStaysAndCancelStoresNothing)
{
    show();
    choose(*form.ListBoxSelected, "bob");
    form.ButtonRemove->click();
    choose(*form.ListBoxSelected, "alice");
    form.ButtonRemove->click();
    // Removing bob worked, but the click for alice changed nothing, as a container without
    // recipients could be opened by nobody.
    EXPECT_EQ(names(*form.ListBoxSelected), "alice");
    form.ButtonCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(currentOf(file->fileId), "2");
    show();
    EXPECT_EQ(names(*form.ListBoxSelected), "alice,bob");
}

// A failure on OK shows in the exception box; the dialog stays, nothing is stored.
TEST_P(CryptoKeys, FailureOnOkKeepsTheDialogOpen)
{
    show();
    choose(*form.ListBoxSelected, "bob");
    form.ButtonRemove->click();
    std::filesystem::remove(root + "/keys/alice.key_pub"); // the fresh key cannot be wrapped for alice
    ScriptedUser user;
    // Sets a known result first, so that an accepted dialog could only come from the click below.
    form.setResult(QDialog::Rejected);
    form.ButtonOK->click();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_NE(user.seen[0].find("Bad Key"), std::string::npos) << user.seen[0];
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(currentOf(file->fileId), "2");
}

TEST_P(CryptoKeys, NoRecipientCannotOpenTheLists)
{
    addUser(3, "carol");
    actAs(3);
    form.item = ItemPointer(file.get());
    EXPECT_EQ(outcome([&] { form.FormShow(); }), "BadKeyError: Bad Key");
    // The error comes before any name is listed, so the dialog shows a stranger nothing of the
    // recipients.
    EXPECT_EQ(form.ListBoxSelected->count(), 0);
}

TEST_P(CryptoKeys, ReservedFileKeepsItsWorkingCopy)
{
    file->reserve(0);
    const std::string copy = local + "/doc.txt";
    ::chmod(copy.c_str(), 0644);
    // The text differs from the stored document, so a working copy written again by OK would be
    // noticed.
    writeBytes(copy, "edited, not checked in");
    show();
    choose(*form.ListBoxAvailable, "carol");
    form.ButtonAdd->click();
    form.ButtonOK->click();
    EXPECT_EQ(recipientsOf(*file, 3), "alice,bob,carol");
    EXPECT_EQ(readBytes(copy), "edited, not checked in");
}

INSTANTIATE_TEST_SUITE_P(Engines, CryptoKeys, ::testing::Values(Engine::sqlite), engineName);

} // namespace
