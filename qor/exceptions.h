#pragma once
// The library's exception family. Every failure the libraries report is one of
// these; the message is the only state and is complete when the object is thrown.

#include <exception>
#include <new>

#include "qor/string.h"

namespace qor {

class LibraryException : public std::exception {
public:
    explicit LibraryException(const char* text);
    LibraryException(const char* text, const char* name);
    LibraryException(const char* text, const STRING& name);
    ~LibraryException() override;

    const char* what() const noexcept override;

    // ": " and the name without surrounding blanks; a blank name adds nothing.
    void addName(const char* name);
    void addName(const STRING& name);
    // ": Caused by: " and the C library's text for errorNumber; 0 adds nothing.
    // errorNumber is read by the thrower right after the failing call.
    void addCause(int errorNumber);
    // The same for an error code reported by a system call.
    void addSystemCause(int code);

    const STRING& getMessage() const { return message; }

protected:
    void appendToMessage(const char* text);

private:
    void appendName(const STRING& name);

    STRING message;
};

// The texts that readers of numbers use as the name of a null or an empty input.
// Callers take the characters, never a shared copy, so that exceptions raised on
// different threads never touch the same buffer.
const char* nullName();
const char* emptyName();

#define QOR_DECLARE_EXCEPTION(Class, Base)                                                     \
    class Class : public Base {                                                                \
    public:                                                                                    \
        using Base::Base;                                                                      \
    };

// Classes with a fixed text and nothing added.
#define QOR_DECLARE_FIXED_EXCEPTION(Class, Base, Text)                                         \
    class Class : public Base {                                                                \
    public:                                                                                    \
        static constexpr const char* fixedText = Text;                                         \
        Class() : Base(Text) {}                                                                \
    };

QOR_DECLARE_EXCEPTION(MemoryError, LibraryException)
QOR_DECLARE_FIXED_EXCEPTION(IndexError, MemoryError, "Array Index Range Error")
QOR_DECLARE_FIXED_EXCEPTION(AllocError, MemoryError, "Memory Allocation Failed")
QOR_DECLARE_FIXED_EXCEPTION(StackEmptyError, MemoryError, "Stack Empty Error")
QOR_DECLARE_FIXED_EXCEPTION(QueueEmptyError, MemoryError, "Queue Empty Error")

QOR_DECLARE_EXCEPTION(MathError, LibraryException)

class BadNumericFormatError : public MathError {
public:
    static constexpr const char* fixedText = "Bad Numeric Format";
    BadNumericFormatError() : MathError(fixedText) {}
    // The whole input as the name; a null input is named "(null)", an empty one "(empty)".
    explicit BadNumericFormatError(const char* input) : BadNumericFormatError(fixedText, input) {}
    explicit BadNumericFormatError(const STRING& input) : BadNumericFormatError(fixedText, input.getText()) {}

protected:
    struct Unnamed {};
    BadNumericFormatError(const char* text, Unnamed) : MathError(text) {}
    BadNumericFormatError(const char* text, const char* input);
};

#define QOR_DECLARE_NUMERIC_EXCEPTION(Class, Text)                                             \
    class Class : public BadNumericFormatError {                                               \
    public:                                                                                    \
        static constexpr const char* fixedText = Text;                                         \
        Class() : BadNumericFormatError(Text, Unnamed{}) {}                                         \
        explicit Class(const char* input) : BadNumericFormatError(Text, input) {}              \
        explicit Class(const STRING& input) : BadNumericFormatError(Text, input.getText()) {}  \
    };

QOR_DECLARE_NUMERIC_EXCEPTION(IntegerOverflowError, "Integer Overflow")
QOR_DECLARE_NUMERIC_EXCEPTION(IntegerUnderflowError, "Integer Underflow")

QOR_DECLARE_FIXED_EXCEPTION(InvalidConversionError, LibraryException, "Invalid Conversion")

class IllegalDate : public LibraryException {
public:
    static constexpr const char* fixedText = "Illegal Date: ";
    // "Illegal Date: " then day, month and year as plain numbers joined by '.'.
    IllegalDate(int day, int month, int year);
    ~IllegalDate() override;
};

// File errors: the fixed text, the file name, then the cause. The error number is
// passed in by the thrower, read right after the failing call.
class IOerror : public LibraryException {
public:
    IOerror(const char* text, const STRING& fileName, int errorNumber);
    IOerror(const char* text, const char* fileName, int errorNumber);
};

#define QOR_DECLARE_IO_EXCEPTION(Class, Text)                                                  \
    class Class : public IOerror {                                                             \
    public:                                                                                    \
        static constexpr const char* fixedText = Text;                                         \
        Class() : IOerror(Text, "", 0) {}                                                      \
        Class(const STRING& fileName, int errorNumber) : IOerror(Text, fileName, errorNumber) {} \
        Class(const char* fileName, int errorNumber) : IOerror(Text, fileName, errorNumber) {}   \
    };

QOR_DECLARE_IO_EXCEPTION(OpenReadError, "File Open For Read Failed")
QOR_DECLARE_IO_EXCEPTION(ReadError, "File Read Failed")
QOR_DECLARE_IO_EXCEPTION(OpenWriteError, "File Open For Write Failed")
QOR_DECLARE_IO_EXCEPTION(WriteError, "File Write Failed")
QOR_DECLARE_IO_EXCEPTION(DateError, "File Date Read/Write Failed")
QOR_DECLARE_IO_EXCEPTION(StatReadError, "File Info For Read Failed")
QOR_DECLARE_IO_EXCEPTION(StatWriteError, "File Info For Write Failed")
QOR_DECLARE_IO_EXCEPTION(MakeDirectoryError, "Directory Creation Failed")

class BadHeaderError : public LibraryException {
public:
    static constexpr const char* fixedText = "Bad Header";
    BadHeaderError() : LibraryException(fixedText) {}
    explicit BadHeaderError(const STRING& fileName) : LibraryException(fixedText, fileName) {}
};
QOR_DECLARE_FIXED_EXCEPTION(BadKeyError, LibraryException, "Bad Key")
QOR_DECLARE_FIXED_EXCEPTION(TimeoutException, LibraryException, "Timeout")

// Runs work that uses the standard containers, reporting their allocation failure as
// the library's own.
template <class Work>
auto withAllocError(Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw AllocError();
    }
}

namespace detail {
// Runs work; a library exception passing through gets ": " and the file name.
template <class Work>
void namingFile(const STRING& fileName, Work&& work)
{
    try {
        work();
    } catch (LibraryException& e) {
        e.addName(fileName);
        throw;
    }
}
} // namespace detail

#undef QOR_DECLARE_EXCEPTION
#undef QOR_DECLARE_FIXED_EXCEPTION
#undef QOR_DECLARE_NUMERIC_EXCEPTION
#undef QOR_DECLARE_IO_EXCEPTION

} // namespace qor
