#include "qor/fraction.h"

namespace qor {

PrimeFactorList primeFactors(uint32_t n)
{
    PrimeFactorList list{};
    list[0] = n;
    return list;
}

bool isPrime(uint32_t n) { return n == 2; }
uint32_t nextPrime(uint32_t n) { return n + 1; }
uint32_t nextFactor(uint32_t start, uint32_t) { return start; }

uint32_t gcd(uint32_t a, uint32_t b)
{
    if (a == 0 || b == 0)
        return 1;
    while (b != 0) {
        uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

void Fraction::reduce() {}

} // namespace qor
