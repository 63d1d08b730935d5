#pragma once
// What the editor's tests share: temporary XDG folders, so that nothing reaches the
// user's desktop, and boxes answered from a script.

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "frond/dialogs.h"
#include "tests/qor/support.h"
#include "tests/support/environment.h"

namespace tavel_test {

// The user's data, configuration and runtime folders inside a temporary folder.
struct XdgFolders {
    qor_test::TempFolder root;
    std::string data = root / "data";
    std::string config = root / "config";
    std::string runtime = root / "runtime";
    bool made = std::filesystem::create_directories(data) && std::filesystem::create_directories(config) &&
                std::filesystem::create_directories(runtime);
    qor_test::ScopedEnvironment dataHome{"XDG_DATA_HOME", data};
    qor_test::ScopedEnvironment configHome{"XDG_CONFIG_HOME", config};
    qor_test::ScopedEnvironment runtimeDir{"XDG_RUNTIME_DIR", runtime};
};

// The boxes shown while it lives; each answers the next of answers, then mrOk.
struct ScriptedBoxes {
    std::deque<int> answers;
    std::vector<frond::MessageBoxRequest> shown;
    frond::MessageBoxHandlerInstaller installed{[this](const frond::MessageBoxRequest& box) {
        shown.push_back(box);
        if (answers.empty())
            return frond::mrOk;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }};
};

} // namespace tavel_test
