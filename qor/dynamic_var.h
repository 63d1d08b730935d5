#pragma once
// DynamicVar: the library's variant value. It holds nothing, a text, an integer, a
// floating-point number, a date or a time, and says which. Only a text owns anything
// (one reference to a STRING buffer); every other value is plain data.

#include <cstdint>

#include "qor/date_time.h"
#include "qor/string.h"

namespace qor {

class DynamicVar {
public:
    enum Type : int32_t {
        emptyType = 0,
        textType = 1,
        integerType = 2,
        floatType = 3,
        dateType = 4,
        timeType = 5,
    };

    DynamicVar() noexcept : payload() {}
    DynamicVar(const STRING& text);                 // NOLINT: implicit by design
    DynamicVar(STRING&& text) noexcept;             // NOLINT
    DynamicVar(const char* text);                   // NOLINT
    DynamicVar(int value) : DynamicVar(static_cast<long long>(value)) {}   // NOLINT
    DynamicVar(long value) : DynamicVar(static_cast<long long>(value)) {}  // NOLINT
    DynamicVar(long long value);                    // NOLINT
    // Unsigned values are held as the 64-bit integer (sizes, counts, 32-bit attributes).
    DynamicVar(unsigned value) : DynamicVar(static_cast<long long>(value)) {}        // NOLINT
    DynamicVar(unsigned long value) : DynamicVar(static_cast<long long>(value)) {}   // NOLINT
    DynamicVar(double value);                       // NOLINT
    DynamicVar(const Date& value);                  // NOLINT
    DynamicVar(const Time& value);                  // NOLINT
    DynamicVar(const DynamicVar& other);
    ~DynamicVar() { clear(); }

    DynamicVar& operator=(const DynamicVar& other);
    // A text into a variable that holds one is assigned, without a variable in between.
    DynamicVar& operator=(const STRING& text);
    DynamicVar& operator=(STRING&& text) noexcept;
    DynamicVar& operator=(const char* text) { return *this = DynamicVar(text); }
    DynamicVar& operator=(int value) { return *this = DynamicVar(value); }
    DynamicVar& operator=(long value) { return *this = DynamicVar(value); }
    DynamicVar& operator=(long long value) { return *this = DynamicVar(value); }
    DynamicVar& operator=(unsigned value) { return *this = DynamicVar(value); }
    DynamicVar& operator=(unsigned long value) { return *this = DynamicVar(value); }
    DynamicVar& operator=(double value) { return *this = DynamicVar(value); }
    DynamicVar& operator=(const Date& value) { return *this = DynamicVar(value); }
    DynamicVar& operator=(const Time& value) { return *this = DynamicVar(value); }

    // Releases a text and leaves the variable empty. In line: every field of a set and
    // every attribute of a tree goes this way.
    void clear()
    {
        if (type == textType)
            payload.text.~STRING();
        type = emptyType;
    }

    int32_t getType() const { return type; }

    // Empty: the empty STRING; text: the STRING itself; integer and floating point:
    // their decimal form. Dates, times and anything else throw InvalidConversionError.
    STRING toString() const;
    // The stored date, or today's local date for any other type. Today's date is
    // built and checked first, whatever the type: IllegalDate when the clock gives
    // an impossible one.
    Date toDate() const;
    // The stored time, or the current local time for any other type.
    Time toTime() const;

private:
    union Payload {
        Payload() : integer(0) {}
        ~Payload() {}
        int64_t integer;
        double real;
        Date date;
        Time time;
        STRING text;
        unsigned char bytes[8];
    };
    static_assert(sizeof(Payload) == 8);

    // Copies other's value into this variable, which must be empty.
    void copyFrom(const DynamicVar& other);

    int32_t type = emptyType;
    Payload payload;
};

} // namespace qor
