#include "qor/fraction.h"

#include <cstdlib>

#include "qor/exceptions.h"

namespace qor {

namespace {

// The smallest prime factor of n that is greater than floor; 0 when there is none.
// Trial division up to the square root of what is left, so it is quick for every
// 32-bit number, however large its prime factors.
uint32_t smallestPrimeFactorAbove(uint32_t floor, uint32_t n)
{
    uint64_t rest = n;
    for (uint64_t d = 2; d * d <= rest; ++d) {
        if (rest % d != 0)
            continue;
        if (d > floor)
            return static_cast<uint32_t>(d);
        while (rest % d == 0)
            rest /= d;
    }
    return rest > 1 && rest > floor ? static_cast<uint32_t>(rest) : 0;
}

} // namespace

bool isPrime(uint32_t n)
{
    if (n <= 1)
        return false;
    if (n == 2)
        return true;
    for (uint64_t i = 2; i * i <= n; ++i) {
        if (n % i == 0)
            return false;
    }
    return true;
}

uint32_t nextPrime(uint32_t n)
{
    for (uint64_t candidate = uint64_t{n} + 1; candidate <= UINT32_MAX; ++candidate) {
        if (isPrime(static_cast<uint32_t>(candidate)))
            return static_cast<uint32_t>(candidate);
    }
    return 0;
}

uint32_t nextFactor(uint32_t start, uint32_t n)
{
    if (start >= n || (start != 0 && n % start == 0))
        return start;
    // Stepping through the primes one by one would take hours below a large prime n;
    // the first prime after start that divides n is its smallest prime factor above
    // start, and without one the walk stops at the first prime not below n.
    if (uint32_t factor = smallestPrimeFactorAbove(start, n))
        return factor;
    return nextPrime(n - 1);
}

PrimeFactorList primeFactors(uint32_t n)
{
    PrimeFactorList list{};
    if (n <= 2) {
        list[0] = n;
        return list;
    }
    std::size_t count = 0;
    uint32_t p = 2;
    while (n >= 2) {
        p = nextFactor(p, n);
        if (count + 1 >= list.size())
            throw IndexError();
        list[count++] = p;
        n /= p;
    }
    return list;
}

uint32_t gcd(uint32_t a, uint32_t b)
{
    // 0 has no prime factors, so it shares none with anything.
    if (a == 0 || b == 0)
        return 1;
    while (b != 0) {
        uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

void Fraction::reduce()
{
    int64_t num = numerator;
    int64_t den = denominator;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    uint32_t g = gcd(static_cast<uint32_t>(std::llabs(num)), static_cast<uint32_t>(den));
    num /= g;
    den /= g;
    // Only -2^31 over an odd term cannot be written with a positive denominator;
    // such a fraction is left as it is.
    if (num < INT32_MIN || num > INT32_MAX || den > INT32_MAX)
        return;
    numerator = static_cast<int32_t>(num);
    denominator = static_cast<int32_t>(den);
}

} // namespace qor
