// The web server's window and "Browser..." offscreen, on both engines: the ports the
// window refuses, a port in use, Start and Stop, and the address with the token that
// the action hands the browser.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Source/Ledra/client/web/browser_action.h"
#include "Source/Ledra/client/web/web_server_form.h"
#include "Source/Ledra/repository/items/item_loader.h"
#include "Source/Ledra/web/ledra_server.h"
#include "frond/open_file.h"
#include "tests/Source/Ledra/client/registered_actions.h"
#include "tests/Source/Ledra/repository/files/file_rows.h"
#include "tests/qor/net/server_test_support.h"
#include "tests/support/scripted_user.h"

namespace {

using namespace qor_test;

// Tests the web server's window and the "Browser..." action with a real server on the loopback
// address. SetUp picks a free port, types it into the window and catches the addresses that would
// be opened; the scripted user collects the message boxes. The window is shared and not owned by
// the fixture, so TearDown stops the server and hides the window to keep one test from affecting
// the next. The tests then compare the window's controls, the port itself and the collected lists.
class WebServerWindow : public FileRows {
protected:
    void SetUp() override
    {
        FileRows::SetUp();
        if (IsSkipped())
            return;
        // Lies directly in the company volume, which gives the address path
        // /Company%20Folder/Docs/ expected below.
        docs = store(ItemKind::folder, "Docs", getCompanyVolume()->ID);
        port = net_test::freePort();
        form.EditPort->setText(QString::number(port));
        // Over the fixture's empty hook.
        openHook.emplace([this](const qor::STRING& path) { opened.push_back(bytes(path)); });
    }
    void TearDown() override
    {
        // Also runs when a test has already stopped the server, so stopping twice has to be
        // accepted.
        form.ButtonStopClick();
        form.hide();
        // Taken off before the base fixture ends, the reverse of the order in which the hooks were
        // put on.
        openHook.reset();
        FileRows::TearDown();
    }

    TWebServerForm& form = webServerForm();
    ScriptedUser user;
    std::vector<std::string> opened;
    // Optional, because it may be installed only after the base SetUp and has to go before the
    // base TearDown; a plain member would live too long.
    std::optional<OpenFileInstaller> openHook;
    ItemPointer docs;
    int port = 0;
};

TEST_P(WebServerWindow, StartAndStopOpenAndCloseThePort)
{
    EXPECT_EQ(form.windowTitle().toStdString(), "Web Server");
    // Both sides of the range, 0 and 70000, then a negative number, a word and an empty field.
    // Each has to give one box and leave the server stopped.
    for (const char* refused : {"0", "70000", "-1", "port", ""}) {
        form.EditPort->setText(refused);
        EXPECT_FALSE(form.ButtonStartClick()) << refused;
        EXPECT_FALSE(webServer().isRunning()) << refused;
    }
    ASSERT_EQ(user.seen.size(), 5u);
    EXPECT_EQ(user.seen[0], "box: The port must be a number from 1 to 65535. [Web Server]");

    int taken = 0;
    // Holds a port open and stores its number in taken, so the server's own attempt to listen
    // there must fail.
    const int fd = net_test::listenOnLoopback(taken);
    ASSERT_GE(fd, 0);
    form.EditPort->setText(QString::number(taken));
    EXPECT_FALSE(form.ButtonStartClick());
    ::close(fd);
    ASSERT_EQ(user.seen.size(), 6u);
    // Index 5 is the sixth box, after the five for the refused ports.
    EXPECT_EQ(user.seen[5], "box: Listen failed Address already in use [Web Server]");
    EXPECT_EQ(user.forms[5], std::make_pair(int(frond::buttonOk), frond::BoxIcon::error));
    EXPECT_FALSE(webServer().isRunning());
    EXPECT_TRUE(form.ButtonStart->isEnabled());

    form.EditPort->setText(QString::number(port));
    // Goes through the button this time, which also shows that the failed starts left it enabled
    // and connected.
    form.ButtonStart->click();
    EXPECT_TRUE(webServer().isRunning());
    // A real connection is tried, since isRunning alone would not prove that the port is open.
    EXPECT_TRUE(net_test::canConnect(port));
    EXPECT_EQ(form.LabelAddress->text().toStdString(), "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_FALSE(form.ButtonStart->isEnabled());
    EXPECT_TRUE(form.ButtonStop->isEnabled());
    EXPECT_FALSE(form.EditPort->isEnabled());

    form.ButtonStop->click();
    EXPECT_FALSE(webServer().isRunning());
    EXPECT_FALSE(net_test::canConnect(port));
    EXPECT_EQ(form.LabelAddress->text().toStdString(), "Stopped");
    EXPECT_TRUE(form.ButtonStart->isEnabled());
    EXPECT_FALSE(form.ButtonStop->isEnabled());
    EXPECT_EQ(user.seen.size(), 6u) << "no box for a good start";
}

TEST_P(WebServerWindow, BrowserStartsTheServerAndHandsOnTheItemsAddress)
{
    ACTION_BASE& browser = registeredAction("Browser...");
    EXPECT_EQ(browser.getGroup(), 0);
    EXPECT_TRUE(isOffered(*docs, "Browser..."));
    EXPECT_FALSE(isOffered(*loadItem(0), "Browser...")) << "the virtual root fails the base test";

    EXPECT_EQ(browser.perform(docs), ActionResult::nothing);
    EXPECT_TRUE(webServer().isRunning());
    EXPECT_TRUE(form.isVisible());
    // Read after the action has started the server, and compared again later to show that a second
    // call keeps it.
    const std::string token = LedraServer::getToken();
    const std::string address = "http://127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(opened, std::vector<std::string>{address + "/Company%20Folder/Docs/?token=" + token});

    // The address leads the browser in.
    const std::string path = opened[0].substr(address.size());
    // Sends the address as a browser would on its first visit, with nothing but the token in the
    // query to let it in.
    const server_test::Answer entry =
        server_test::exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    EXPECT_EQ(entry.bytes.rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << entry.bytes;
    // The redirect leads to the same folder without the token, so the token drops out of the
    // address.
    EXPECT_NE(entry.bytes.find("Location: " + address + "/Company%20Folder/Docs/\r\n"), std::string::npos)
        << entry.bytes;

    // A running server is used as it is.
    EXPECT_EQ(browser.perform(getCompanyVolume()), ActionResult::nothing);
    // An unchanged token shows that the running server was not started anew.
    EXPECT_EQ(LedraServer::getToken(), token);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], address + "/Company%20Folder/?token=" + token);
    EXPECT_EQ(user.seen, std::vector<std::string>());

    // A start that fails opens nothing.
    form.ButtonStopClick();
    form.EditPort->setText("70000");
    // A failed start returns the same result as a good one; only the box and the unchanged list of
    // opened addresses tell them apart.
    EXPECT_EQ(browser.perform(docs), ActionResult::nothing);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(user.seen.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, WebServerWindow, ::testing::Values(Engine::sqlite, Engine::postgres), engineName);

} // namespace
