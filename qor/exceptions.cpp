#include "qor/exceptions.h"

#include <cstdio>
#include <cstring>

namespace qor {

namespace {
// Made on first use, so that code running before main finds them too; callers only
// ever read the characters.
const STRING& nullNameText()
{
    static const STRING text("(null)");
    return text;
}

const STRING& emptyNameText()
{
    static const STRING text("(empty)");
    return text;
}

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

const char* nullName() { return nullNameText().getText(); }
const char* emptyName() { return emptyNameText().getText(); }

namespace {
// Set while this thread builds an exception's message.
thread_local bool buildingMessage = false;

// Building a message must never throw. Short of memory, the text stays as far as it
// got and the exception is still thrown. An AllocError raised while a message is being
// built gets no message of its own: building one would need memory again and raise
// another AllocError, without end.
template <class Build>
void buildMessage(Build build)
{
    if (buildingMessage)
        return;
    struct Flag {
        Flag() { buildingMessage = true; }
        ~Flag() { buildingMessage = false; }
    } flag;
    try {
        build();
    } catch (const MemoryError&) {
    }
}
} // namespace

LibraryException::LibraryException(const char* text)
{
    buildMessage([&] { message.assignText(text); });
}

LibraryException::LibraryException(const char* text, const char* name) : LibraryException(text) { addName(name); }

LibraryException::LibraryException(const char* text, const STRING& name) : LibraryException(text) { addName(name); }

LibraryException::~LibraryException() = default;

const char* LibraryException::what() const noexcept { return message.getText(); }

void LibraryException::appendToMessage(const char* text)
{
    buildMessage([&] { message.appendText(text); });
}

void LibraryException::addName(const char* name)
{
    buildMessage([&] { appendName(STRING(name)); });
}

void LibraryException::addName(const STRING& name)
{
    buildMessage([&] { appendName(name); });
}

void LibraryException::appendName(const STRING& name)
{
    STRING stripped(name);
    stripped.stripBlanks(); // unshares: the caller's text is never changed
    if (stripped.isEmpty())
        return;
    message.appendText(": ");
    message.appendString(stripped);
}

void LibraryException::addCause(int errorNumber)
{
    if (errorNumber != 0)
        addSystemCause(errorNumber);
}

void LibraryException::addSystemCause(int code)
{
    buildMessage([&] { appendName(causeText(code)); });
}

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

IOerror::IOerror(const char* text, const STRING& fileName, int errorNumber) : LibraryException(text, fileName)
{
    addCause(errorNumber);
}

IOerror::IOerror(const char* text, const char* fileName, int errorNumber) : LibraryException(text, fileName)
{
    addCause(errorNumber);
}

} // namespace qor
