#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qor/exceptions.h"
#include "qor/fraction.h"

namespace {

constexpr uint32_t largestPrime32 = 4294967291u;   // the largest prime below 2^32
constexpr uint32_t mersenne31 = 2147483647u;       // 2^31 - 1, prime

std::vector<uint32_t> factorsOf(uint32_t n)
{
    qor::PrimeFactorList list = qor::primeFactors(n);
    std::vector<uint32_t> factors;
    for (uint32_t f : list) {
        if (f == 0)
            break;
        factors.push_back(f);
    }
    return factors;
}

// The walk over both factor lists, as the greatest common divisor is defined.
uint32_t gcdByFactorWalk(uint32_t a, uint32_t b)
{
    qor::PrimeFactorList fa = qor::primeFactors(a);
    qor::PrimeFactorList fb = qor::primeFactors(b);
    uint32_t result = 1;
    for (std::size_t i = 0, j = 0; fa[i] != 0 && fb[j] != 0;) {
        if (fa[i] == fb[j]) {
            result *= fa[i];
            ++i;
            ++j;
        } else if (fa[i] < fb[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return result;
}

// The candidate walk that defines nextFactor, one prime after another.
uint32_t nextFactorByWalk(uint32_t start, uint32_t n)
{
    uint32_t p = start;
    while (!(p != 0 && n % p == 0) && p < n)
        p = qor::nextPrime(p);
    return p;
}

struct PairCase {
    uint32_t x;
    uint32_t y;
    uint32_t expected;
};

// Checks a function of two numbers against a table, then against its defining
// reference over every pair below the limits.
template <std::size_t N>
void checkPairFunction(uint32_t (*function)(uint32_t, uint32_t), uint32_t (*reference)(uint32_t, uint32_t),
                       const PairCase (&cases)[N], uint32_t xLimit, uint32_t yLimit)
{
    for (const PairCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(function(c.x, c.y), c.expected);
    }
    for (uint32_t x = 0; x < xLimit; ++x) {
        for (uint32_t y = 0; y < yLimit; ++y)
            ASSERT_EQ(function(x, y), reference(x, y)) << x << ", " << y;
    }
}

TEST(PrimeFactors, Lists)
{
    struct Case {
        uint32_t n;
        std::vector<uint32_t> factors;
    };
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {2, {2}},
        {3, {3}},
        {4, {2, 2}},
        {360, {2, 2, 2, 3, 3, 5}},
        {97, {97}},
        {1u << 31, std::vector<uint32_t>(31, 2)},
        {4294967295u, {3, 5, 17, 257, 65537}},
        {4294967294u, {2, mersenne31}},
        {largestPrime32, {largestPrime32}},
        {65521u * 65519u, {65519, 65521}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(factorsOf(c.n), c.factors);
    }
}

TEST(PrimeFactors, PrimesAndFactorCandidates)
{
    struct PrimeCase {
        uint32_t n;
        bool prime;
        uint32_t next;
    };
    const PrimeCase primes[] = {
        {0, false, 2}, {1, false, 2}, {2, true, 3}, {3, true, 5}, {4, false, 5},
        {9, false, 11}, {25, false, 29}, {49, false, 53}, {mersenne31, true, 2147483659u},
        {largestPrime32 - 1, false, largestPrime32}, {largestPrime32, true, 0},
        {std::numeric_limits<uint32_t>::max(), false, 0},
    };
    for (const PrimeCase& c : primes) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(qor::isPrime(c.n), c.prime);
        EXPECT_EQ(qor::nextPrime(c.n), c.next);
    }

    // (start, n)
    const PairCase factors[] = {
        {2, 9, 3},
        {4, 8, 4},      // the start itself is tried first, prime or not
        {10, 10, 10},   // not below n
        {12, 10, 12},
        {3, 8, 11},     // no prime after 3 divides 8: the first prime not below 8
        {5, 4294967294u, mersenne31},
        {2, largestPrime32, largestPrime32},
    };
    checkPairFunction(qor::nextFactor, nextFactorByWalk, factors, 40, 300);
}

TEST(Gcd, Values)
{
    const PairCase cases[] = {
        {12, 18, 6},
        {0, 7, 1},
        {7, 0, 1},
        {0, 0, 1},
        {1, 1, 1},
        {17, 17, 17},
        {250, 1000, 250},
        {13, 26, 13},
        {4294967295u, 65537u * 3u, 65537u * 3u},
    };
    checkPairFunction(qor::gcd, gcdByFactorWalk, cases, 120, 120);
}

TEST(Gcd, LargePrimeFactorsAreQuick)
{
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(qor::gcd(largestPrime32, largestPrime32), largestPrime32);
    EXPECT_EQ(qor::gcd(4294967294u, mersenne31), mersenne31);
    EXPECT_EQ(qor::gcd(largestPrime32, mersenne31), 1u);
    EXPECT_EQ(gcdByFactorWalk(4294967294u, mersenne31), mersenne31);
    qor::Fraction f(static_cast<int32_t>(mersenne31), static_cast<int32_t>(mersenne31));
    f.reduce();
    EXPECT_EQ(f.numerator, 1);
    EXPECT_EQ(f.denominator, 1);
    // A walk through every prime below 2^32 takes hours; seconds leave room for slow builds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(Fraction, Reduce)
{
    constexpr int32_t minInt = std::numeric_limits<int32_t>::min();
    struct Case {
        int32_t num;
        int32_t den;
        int32_t expectedNum;
        int32_t expectedDen;
    };
    const Case cases[] = {
        {250, 1000, 1, 4},
        {12, 18, 2, 3},
        {-6, 8, -3, 4},
        {0, 5, 0, 5},
        {7, 1, 7, 1},
        {3, 0, 3, 0},         // nothing divides by a zero denominator
        {6, -8, -3, 4},       // the sign moves onto the numerator
        {-6, -8, 3, 4},
        {1, -3, -1, 3},
        {0, -5, 0, 5},
        {minInt, 2, -1073741824, 1},
        {minInt, minInt, 1, 1},
        {2, minInt, -1, 1073741824},
        // No positive denominator can hold 2^31: left as it is.
        {1, minInt, 1, minInt},
        {minInt, -1, minInt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        qor::Fraction f(c.num, c.den);
        f.reduce();
        EXPECT_EQ(f.numerator, c.expectedNum);
        EXPECT_EQ(f.denominator, c.expectedDen);
    }
}

} // namespace
