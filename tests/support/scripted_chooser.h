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
    ScriptedChooser()
        : previous(frond::setDirectoryChooser(
              [this](QWidget*, const QString& start, QString& chosen) { return choose(start, chosen); }))
    {
    }
    ~ScriptedChooser() { frond::setDirectoryChooser(previous); }
    ScriptedChooser(const ScriptedChooser&) = delete;
    ScriptedChooser& operator=(const ScriptedChooser&) = delete;

private:
    frond::DirectoryChooser previous;
};

// A file chooser (open or save, by the setter that installs it); it notes the proposed
// files too.
template <frond::FileChooser (*install)(frond::FileChooser)>
class ScriptedFileChooser : public ChooserScript {
public:
    ScriptedFileChooser()
        : previous(install([this](QWidget*, const QString& start, const QString& proposed, QString& chosen) {
              proposals.push_back(proposed.toStdString());
              return choose(start, chosen);
          }))
    {
    }
    ~ScriptedFileChooser() { install(previous); }
    ScriptedFileChooser(const ScriptedFileChooser&) = delete;
    ScriptedFileChooser& operator=(const ScriptedFileChooser&) = delete;

    std::vector<std::string> proposals;

private:
    frond::FileChooser previous;
};

using ScriptedOpenFileChooser = ScriptedFileChooser<&frond::setOpenFileChooser>;
using ScriptedSaveFileChooser = ScriptedFileChooser<&frond::setSaveFileChooser>;

} // namespace qor_test
