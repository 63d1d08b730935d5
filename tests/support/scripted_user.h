#pragma once
// The user at the screen, scripted: the answers of the login and password dialogs and
// of the questions, and a record of everything shown to him (boxes, questions,
// dialogs, start-up messages), each as one line, for one test. The previous hooks
// come back at the end.

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frond/dialogs.h"
#include "frond/startup_message.h"

namespace qor_test {

class ScriptedUser {
public:
    ScriptedUser() = default;
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // The login dialog's answers in turn: name and password for OK, nothing for Cancel
    // (also once they run out).
    std::deque<std::optional<std::pair<std::string, std::string>>> logins;
    // The password dialog's answers likewise.
    std::deque<std::optional<std::string>> passwords;
    // The answers to the questions in turn; once they run out, answerYes.
    std::deque<bool> answers;
    // The answer to every question.
    bool answerYes = false;
    // What was shown, in order (a login dialog that offers a login with its texts).
    std::vector<std::string> seen;
    // The buttons and the icon of each box in seen.
    std::vector<std::pair<int, frond::BoxIcon>> forms;

    // The start-up window's texts in seen, in order.
    std::vector<std::string> startupTexts() const
    {
        std::vector<std::string> texts;
        for (const std::string& line : seen)
            if (line.rfind(startupMark, 0) == 0)
                texts.push_back(line.substr(std::string_view(startupMark).size()));
        return texts;
    }
    static constexpr const char* startupMark = "startup: ";

private:
    const frond::MessageBoxHandlerInstaller boxes{[this](const frond::MessageBoxRequest& request) {
        const bool question = request.buttons & frond::buttonYes;
        seen.push_back((question ? "question: " : "box: ") + request.text.toStdString() + " [" +
                       request.caption.toStdString() + "]");
        forms.push_back({request.buttons, request.icon});
        if (!question)
            return frond::mrOk;
        bool yes = answerYes;
        if (!answers.empty()) {
            yes = answers.front();
            answers.pop_front();
        }
        return yes ? frond::mrYes : frond::mrNo;
    }};
    const frond::LoginDialogInstaller loginDialog{[this](const QString& caption, frond::Credentials& typed) {
        seen.push_back("login dialog [" + caption.toStdString() + "]" +
                       (typed.offered ? " offering " + typed.userName.toStdString() + ":" + typed.password.toStdString()
                                      : ""));
        if (logins.empty())
            return frond::mrCancel;
        const std::optional<std::pair<std::string, std::string>> next = logins.front();
        logins.pop_front();
        if (!next)
            return frond::mrCancel;
        typed = {QString::fromStdString(next->first), QString::fromStdString(next->second)};
        return frond::mrOk;
    }};
    const frond::PasswordDialogInstaller passwordDialog{[this](QString& password) {
        seen.push_back("password dialog");
        if (passwords.empty() || !passwords.front()) {
            if (!passwords.empty())
                passwords.pop_front();
            return frond::mrCancel;
        }
        password = QString::fromStdString(*passwords.front());
        passwords.pop_front();
        return frond::mrOk;
    }};
    const frond::StartupWindowInstaller startupWindow{
        [this](const QString& text) { seen.push_back(startupMark + text.toStdString()); }};
};

} // namespace qor_test
