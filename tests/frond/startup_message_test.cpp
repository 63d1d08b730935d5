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
        const frond::StartupWindowInstaller window([&](const QString& text) { shown.push_back(text.toStdString()); });
        EXPECT_EQ(frond::showStartupMessage("%s", "Autologin"), 9);
        EXPECT_EQ(frond::showStartupMessage("Loading %d of %d", 2, 10), 15);
        EXPECT_EQ(frond::showStartupMessage("%s", ""), 0);
    }
    EXPECT_EQ(frond::showStartupMessage("gone"), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"Autologin", "Loading 2 of 10", ""}));
}

} // namespace
