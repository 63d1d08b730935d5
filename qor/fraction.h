#pragma once
// Fractions reduced to lowest terms, and the prime-factor helpers behind them.

#include <array>
#include <cstdint>

namespace qor {

// Up to 64 factors in ascending order, repeated factors as often as they divide,
// ended by a 0.
using PrimeFactorList = std::array<uint32_t, 65>;

// The factor list of n; 0, 1 and 2 list themselves (so 0 gives an empty list).
PrimeFactorList primeFactors(uint32_t n);
// False below 2; otherwise true when nothing from 2 to sqrt(n) + 1 divides n.
bool isPrime(uint32_t n);
// The smallest prime greater than n; 0 when there is none in 32 bits.
uint32_t nextPrime(uint32_t n);
// The first candidate, trying start and then the primes after it, that divides n or
// is not below n; 0 when that would be a prime beyond 32 bits.
uint32_t nextFactor(uint32_t start, uint32_t n);
// The greatest common divisor; 1 when either number is 0.
uint32_t gcd(uint32_t a, uint32_t b);

class Fraction {
public:
    Fraction() = default;
    Fraction(int32_t num, int32_t den) : numerator(num), denominator(den) {}

    // Divides both terms by their greatest common divisor; a negative denominator
    // moves its sign onto the numerator.
    void reduce();

    int32_t numerator = 0;
    int32_t denominator = 1;
};

} // namespace qor
