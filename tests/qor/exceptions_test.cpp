/*
 * Fixes the message texts of the qor exceptions, the base classes that catch them and the way
 * message buffers are shared. A message is built from a title, then the name if there is one, then
 * the system's text for a nonzero errno value, joined by colons. Copies of an exception share one
 * message buffer, whereas separately raised exceptions must not share one, which the threaded test
 * puts under load.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qor/exceptions.h"

namespace {

using qor::STRING;

TEST(Exceptions, MessagesFollowTheNamingRules)
{
    // The message is a std::string because what() points into a temporary exception that is gone
    // once the table is built.
    struct Case {
        std::string message;
        std::string expected;
    };
    // Names lose their surrounding blanks. For a number format a null name reads "(null)" and an
    // empty one "(empty)", but three blanks leave the bare title. File errors drop an empty name,
    // and errno 0 adds no cause.
    const Case cases[] = {
        {qor::BadNumericFormatError("12x4").what(), "Bad Numeric Format: 12x4"},
        {qor::BadNumericFormatError(static_cast<const char*>(nullptr)).what(), "Bad Numeric Format: (null)"},
        {qor::BadNumericFormatError("").what(), "Bad Numeric Format: (empty)"},
        {qor::BadNumericFormatError("   ").what(), "Bad Numeric Format"},
        {qor::IntegerOverflowError("2147483648").what(), "Integer Overflow: 2147483648"},
        {qor::IntegerUnderflowError(STRING("-2147483649")).what(), "Integer Underflow: -2147483649"},
        {qor::IntegerOverflowError().what(), "Integer Overflow"},
        {qor::IllegalDate(0, 13, 2000).what(), "Illegal Date: 0.13.2000"},
        {qor::IllegalDate(31, 2, 2009).what(), "Illegal Date: 31.2.2009"},
        {qor::OpenReadError("", 0).what(), "File Open For Read Failed"},
        {qor::WriteError("  /tmp/x.dat \t", 0).what(), "File Write Failed: /tmp/x.dat"},
        {qor::OpenReadError("/tmp/none", ENOENT).what(),
         std::string("File Open For Read Failed: /tmp/none: Caused by: ") + std::strerror(ENOENT)},
        {qor::StatReadError("", EACCES).what(), std::string("File Info For Read Failed: Caused by: ") + std::strerror(EACCES)},
        {qor::StatWriteError("/x", EPERM).what(), std::string("File Info For Write Failed: /x: Caused by: ") + std::strerror(EPERM)},
        {qor::BadHeaderError(STRING("index.dat")).what(), "Bad Header: index.dat"},
        {qor::IndexError().what(), "Array Index Range Error"},
        {qor::AllocError().what(), "Memory Allocation Failed"},
        {qor::StackEmptyError().what(), "Stack Empty Error"},
        {qor::QueueEmptyError().what(), "Queue Empty Error"},
        {qor::InvalidConversionError().what(), "Invalid Conversion"},
        {qor::TimeoutException().what(), "Timeout"},
        {qor::BadKeyError().what(), "Bad Key"},
        {qor::LibraryException("").what(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, c.expected);
}

TEST(Exceptions, NamesKeepTheirCharacterSet)
{
    // The two bytes C3 A4 are one letter in UTF-8. The message has to take over the name's
    // character set, or they would be read as two characters.
    STRING name("\xC3\xA4.txt");
    name.setCharSet(STRING::utf8CharSet);
    qor::OpenReadError error(name, 0);
    EXPECT_EQ(error.getMessage().getCharSet(), STRING::utf8CharSet);
    EXPECT_EQ(std::string(error.what()), "File Open For Read Failed: \xC3\xA4.txt");
}

TEST(Exceptions, SystemCauseLosesTheTrailingLineBreak)
{
    qor::ReadError error("data.bin", 0);
    // The cause is appended to a finished message. The exact comparison also fails if a line break
    // is left at the end.
    error.addSystemCause(EIO);
    EXPECT_EQ(std::string(error.what()), std::string("File Read Failed: data.bin: Caused by: ") + std::strerror(EIO));
}

// Thrown needs a default constructor. The first handler matches when Base is Thrown itself or an
// accessible, unambiguous base of it; the catch-all turns a mismatch into false instead of letting
// the exception end the test.
template <class Base, class Thrown>
bool caughtAs()
{
    try {
        throw Thrown();
    } catch (const Base&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(Exceptions, FamiliesAreCaughtThroughTheirBases)
{
    EXPECT_TRUE((caughtAs<qor::MathError, qor::BadNumericFormatError>()));
    EXPECT_TRUE((caughtAs<qor::MathError, qor::IntegerOverflowError>()));
    EXPECT_TRUE((caughtAs<qor::BadNumericFormatError, qor::IntegerUnderflowError>()));
    EXPECT_TRUE((caughtAs<qor::MemoryError, qor::IndexError>()));
    EXPECT_TRUE((caughtAs<qor::MemoryError, qor::AllocError>()));
    EXPECT_TRUE((caughtAs<qor::MemoryError, qor::StackEmptyError>()));
    EXPECT_TRUE((caughtAs<qor::MemoryError, qor::QueueEmptyError>()));
    EXPECT_TRUE((caughtAs<qor::IOerror, qor::OpenReadError>()));
    EXPECT_TRUE((caughtAs<qor::IOerror, qor::ReadError>()));
    EXPECT_TRUE((caughtAs<qor::IOerror, qor::OpenWriteError>()));
    EXPECT_TRUE((caughtAs<qor::IOerror, qor::WriteError>()));
    // Date errors belong to the I/O family, so a handler for IOerror catches them too.
    EXPECT_TRUE((caughtAs<qor::IOerror, qor::DateError>()));
    EXPECT_TRUE((caughtAs<qor::IOerror, qor::StatReadError>()));
    EXPECT_TRUE((caughtAs<qor::IOerror, qor::MakeDirectoryError>()));
    EXPECT_TRUE((caughtAs<std::exception, qor::TimeoutException>()));
    EXPECT_TRUE((caughtAs<qor::LibraryException, qor::BadHeaderError>()));
    EXPECT_TRUE((caughtAs<qor::LibraryException, qor::InvalidConversionError>()));
    // The negative cases show that the families stay apart and that caughtAs can fail.
    EXPECT_FALSE((caughtAs<qor::MathError, qor::IndexError>()));
    EXPECT_FALSE((caughtAs<qor::IOerror, qor::BadHeaderError>()));
}

TEST(Exceptions, NullAndEmptyNamesAreCopiedPerException)
{
    // Many threads raising "(null)" errors at once must never share a buffer (the
    // sanitizer build catches a race on the shared text's usage count).
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                // Even rounds pass null and odd rounds pass "", so both substitute names are used
                // by all eight threads, 16,000 errors in total.
                qor::BadNumericFormatError error(i % 2 ? "" : static_cast<const char*>(nullptr));
                // The copy changes the usage count of the message buffer, which is where a buffer
                // shared across threads would collide.
                qor::BadNumericFormatError copy(error);
                ASSERT_NE(copy.getMessage().getBuffer(), nullptr);
            }
        });
    // The threads must be joined before the vector is destroyed, since destroying a joinable
    // std::thread terminates the program.
    for (auto& t : threads)
        t.join();
    EXPECT_STREQ(qor::nullName(), "(null)");
    EXPECT_STREQ(qor::emptyName(), "(empty)");
}

TEST(Exceptions, CopiesShareTheMessage)
{
    qor::IndexError original;
    qor::IndexError copy(original);
    // Comparing pointers proves sharing; equal texts alone would also pass for a deep copy.
    EXPECT_EQ(copy.getMessage().getBuffer(), original.getMessage().getBuffer());
    EXPECT_STREQ(copy.what(), "Array Index Range Error");
}

} // namespace
