/*
 * Sends startup messages through a window registered by a StartupWindowInstaller, whose callback
 * gathers the texts for comparison. A message is shown only while the installer lives, and a long
 * one is cut to 10,239 bytes of UTF-8 without splitting a character.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frond/startup_message.h"

namespace {

TEST(StartupMessage, NothingHappensUntilAWindowIsRegistered)
{
    EXPECT_EQ(frond::showStartupMessage("Autologin"), 0);
    std::vector<std::string> shown;
    {
        // The registration ends with this block, so the messages sent before and after it never
        // reach shown, while the empty text does arrive as an entry of its own.
        const frond::StartupWindowInstaller window([&](const QString& text) { shown.push_back(text.toStdString()); });
        EXPECT_EQ(frond::showStartupMessage("%s", "Autologin"), 0);
        EXPECT_EQ(frond::showStartupMessage("Loading %d of %d", 2, 10), 0);
        EXPECT_EQ(frond::showStartupMessage("%s", ""), 0);
    }
    EXPECT_EQ(frond::showStartupMessage("gone"), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"Autologin", "Loading 2 of 10", ""}));
}

TEST(StartupMessage, ALongTextIsCutAtACharacterBoundary)
{
    const std::string ascii(20000, 'a');
    const std::string euro = "\xe2\x82\xac"; // three bytes
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"20,000 ASCII characters", ascii, std::string(10239, 'a')},
        {"exactly 10,239 bytes", std::string(10239, 'b'), std::string(10239, 'b')},
        // The cut falls after the first byte of the euro sign, and after its second.
        {"cut after a lead byte", std::string(10238, 'c') + euro + "tail", std::string(10238, 'c')},
        {"cut inside a sequence", std::string(10237, 'd') + euro + "tail", std::string(10237, 'd')},
        {"a whole sequence at the end", std::string(10236, 'e') + euro + "tail", std::string(10236, 'e') + euro},
    };
    // In the last row 10,236 + 3 = 10,239 bytes, so the euro sign just fits; with one more letter
    // before it the whole sign would go.
    for (const auto& row : cases) {
        std::vector<std::string> shown;
        const frond::StartupWindowInstaller window(
            [&](const QString& text) { shown.push_back(text.toUtf8().toStdString()); });
        EXPECT_EQ(frond::showStartupMessage("%s", row.text.c_str()), 0) << row.what;
        // Stops the test when nothing arrived, since shown[0] below needs an entry.
        ASSERT_EQ(shown.size(), 1u) << row.what;
        EXPECT_EQ(shown[0].size(), row.shown.size()) << row.what;
        EXPECT_EQ(shown[0], row.shown) << row.what;
    }
}

} // namespace
