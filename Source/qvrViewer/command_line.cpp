/*
 * Reduces the arguments to words, cuts a word into alias, user name and password with one helper
 * used twice, and masks the password in the argument memory. commandWords and hidePassword both
 * pass over empty arguments, so the first word and the masked argument are the same one.
 */
#include "Source/qvrViewer/command_line.h"

#include <cstring>
#include <string>


using qor::STRING;

QStringList commandWords(const QStringList& arguments)
{
    QStringList words;
    for (const QString& argument : arguments)
        if (!argument.isEmpty())
            words.append(argument);
    return words;
}

namespace {

// The text before the first separator and the text after it up to a further one.
struct Cut {
    std::string before;
    std::string after;
    bool found = false;
};

Cut cutAt(const std::string& text, char separator)
{
    const std::size_t first = text.find(separator);
    if (first == std::string::npos)
        return {text, std::string(), false};
    // A second separator ends the later part: "a@b@c" gives "a" and "b", and "c" is dropped.
    const std::size_t second = text.find(separator, first + 1);
    return {text.substr(0, first), text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1),
            true};
}

STRING trimmed(const std::string& text, const STRING& like)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return STRING();
    const std::size_t end = text.find_last_not_of(" \t");
    STRING piece(text.substr(begin, end - begin + 1).c_str());
    // The piece is built from bare bytes, so it takes over the character set of the word it was
    // cut from.
    piece.setCharSet(like.getCharSet());
    return piece;
}

} // namespace

ReportLogin splitLogin(const STRING& word)
{
    const std::string text(word.getText(), static_cast<std::size_t>(word.getLength()));
    const Cut atSign = cutAt(text, '@');
    ReportLogin login;
    // Both "main" and "main@" give the alias "main" with no user name or password.
    if (!atSign.found || atSign.after.empty()) {
        login.alias = trimmed(atSign.before, word);
        return login;
    }
    login.alias = trimmed(atSign.after, word);
    // For "u/p@main" the part before the at sign is "u/p", which gives the user name "u" and the
    // password "p"; without a slash the password stays empty.
    const Cut slash = cutAt(atSign.before, '/');
    login.userName = trimmed(slash.before, word);
    login.password = trimmed(slash.after, word);
    return login;
}

void hidePassword(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        if (!argument[0])
            continue;
        char* slash = std::strchr(argument, '/');
        char* atSign = std::strchr(argument, '@');
        // A slash behind the at sign belongs to the alias and masks nothing. "u/abc@main" becomes
        // "u/xxx@main", with its length and closing zero byte unchanged.
        if (slash && atSign && slash < atSign)
            std::memset(slash + 1, 'x', static_cast<std::size_t>(atSign - slash - 1));
        return;
    }
}
