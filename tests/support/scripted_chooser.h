#pragma once
// The directory chooser of frond/dialogs.h, scripted for one test: it answers as the
// test says and notes the folder it was asked to start in. The previous chooser comes
// back at the end.

#include <QString>

#include <string>
#include <vector>

#include "frond/dialogs.h"

namespace qor_test {

class ScriptedChooser {
public:
    ScriptedChooser() = default;
    ScriptedChooser(const ScriptedChooser&) = delete;
    ScriptedChooser& operator=(const ScriptedChooser&) = delete;

    std::string answer; // empty: the user cancels
    std::vector<std::string> starts;

private:
    const frond::DirectoryChooserInstaller chooser{[this](QWidget*, const QString& start, QString& chosen) {
        starts.push_back(start.toStdString());
        if (answer.empty())
            return false;
        chosen = QString::fromStdString(answer);
        return true;
    }};
};

} // namespace qor_test
