#pragma once
// The choosers of frond/dialogs.h, scripted for one test: each answers as the test says
// and notes what it was asked (the folder to start in and, for files, the file
// proposed). The previous chooser comes back at the end.

#include <QString>

#include <string>
#include <vector>

#include "frond/dialogs.h"

namespace qor_test {

// What a scripted chooser answers and what it was asked to start in.
struct ChooserScript {
    std::string answer; // empty: the user cancels
    std::vector<std::string> starts;

    // Notes the start and answers: true with the answer in chosen, or false.
    bool choose(const QString& start, QString& chosen)
    {
        starts.push_back(start.toStdString());
        if (answer.empty())
            return false;
        chosen = QString::fromStdString(answer);
        return true;
    }
};

// The directory chooser.
class ScriptedChooser : public ChooserScript {
public:
    ScriptedChooser() = default;
    ScriptedChooser(const ScriptedChooser&) = delete;
    ScriptedChooser& operator=(const ScriptedChooser&) = delete;

private:
    const frond::DirectoryChooserInstaller chooser{
        [this](QWidget*, const QString& start, QString& chosen) { return choose(start, chosen); }};
};

// A file chooser (open or save, by the installer that puts it in place): it notes the
// proposed files and the options it was shown with, and answers the filter entry
// filterAnswer (-1: the one preselected).
template <class Installer>
class ScriptedFileChooser : public ChooserScript {
public:
    ScriptedFileChooser() = default;
    ScriptedFileChooser(const ScriptedFileChooser&) = delete;
    ScriptedFileChooser& operator=(const ScriptedFileChooser&) = delete;

    std::vector<std::string> proposals;
    std::vector<frond::FileChooserOptions> shown;
    int filterAnswer = -1;

private:
    const Installer chooser{[this](QWidget*, const QString& start, const QString& proposed, QString& chosen,
                                   frond::FileChooserOptions& options) {
        proposals.push_back(proposed.toStdString());
        shown.push_back(options);
        if (!choose(start, chosen))
            return false;
        if (filterAnswer >= 0)
            options.chosenFilter = filterAnswer;
        return true;
    }};
};

using ScriptedOpenFileChooser = ScriptedFileChooser<frond::OpenFileChooserInstaller>;
using ScriptedSaveFileChooser = ScriptedFileChooser<frond::SaveFileChooserInstaller>;

} // namespace qor_test
