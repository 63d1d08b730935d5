#include "qor/exceptions.h"

#include <cstdio>
#include <cstring>

namespace qor {

namespace {
// Set up before main and never changed; callers only ever read the characters.
const STRING nullNameText("(null)");
const STRING emptyNameText("(empty)");

STRING causeText(int errorNumber)
{
    char buffer[256];
    // The GNU form returns the message, which may or may not be in our buffer.
    const char* message = strerror_r(errorNumber, buffer, sizeof buffer);
    STRING cause("Caused by: ");
    cause.appendText(message);
    return cause;
}
} // namespace

const char* nullName() { return nullNameText.getText(); }
const char* emptyName() { return emptyNameText.getText(); }

LibraryException::LibraryException(const char* text) : message(text) {}

LibraryException::LibraryException(const char* text, const char* name) : message(text) { addName(name); }

LibraryException::LibraryException(const char* text, const STRING& name) : message(text)
{
    addName(name.getText());
}

LibraryException::~LibraryException() = default;

const char* LibraryException::what() const noexcept { return message.getText(); }

void LibraryException::addName(const char* name)
{
    // A private copy, never a share of the caller's buffer.
    STRING stripped(name);
    stripped.stripBlanks();
    if (stripped.isEmpty())
        return;
    message.appendText(": ");
    message.appendString(stripped);
}

void LibraryException::addCause(int errorNumber)
{
    if (errorNumber != 0)
        addName(causeText(errorNumber).getText());
}

void LibraryException::addSystemCause(int code) { addName(causeText(code).getText()); }

BadNumericFormatError::BadNumericFormatError(const char* text, const char* input) : MathError(text)
{
    if (!input)
        addName(nullName());
    else if (!*input)
        addName(emptyName());
    else
        addName(input);
}

IllegalDate::IllegalDate(int day, int month, int year) : LibraryException(fixedText)
{
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%d.%d.%d", day, month, year);
    // Appended directly: the fixed text already ends with ": ".
    appendToMessage(numbers);
}

IllegalDate::~IllegalDate() = default;

IOerror::IOerror(const char* text, const STRING& fileName, int errorNumber) : IOerror(text, fileName.getText(), errorNumber) {}

IOerror::IOerror(const char* text, const char* fileName, int errorNumber) : LibraryException(text, fileName)
{
    addCause(errorNumber);
}

} // namespace qor
