/*
 * Makes the stored text of a login password and checks a typed password against such a text. A new
 * text gets a fresh random salt, and its derived hash is joined with the scheme, iteration count
 * and salt by '$'. Checking sorts the stored text by its form, recomputes the digest from the
 * given password with whatever parameters that text carries, and compares the two byte for byte.
 * Nothing is kept between calls, so the stored text must itself hold all that a later check needs.
 */
#include "qor/crypto/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "qor/array.h"
#include "qor/base64.h"
#include "qor/crypto/detail/pbkdf2.h"
#include "qor/exceptions.h"
#include "qor/file.h"
#include "qor/number_text.h"

namespace qor {

namespace {

using Bytes = std::vector<unsigned char>;

// The password's UTF-8 bytes, by the library's rule for texts handed outside.
std::string utf8Bytes(const STRING& password) { return systemName(password); }

// Its Windows-1252 bytes when every character has one, else its UTF-8 bytes.
std::string legacyBytes(const STRING& password)
{
    const std::string utf8 = utf8Bytes(password);
    const STRING text = nameFromSystem(utf8);
    if (text.getCharSet() == STRING::utf8CharSet || text.getCharSet() == STRING::utf8WideCharSet)
        return utf8;
    return std::string(text.getText(), static_cast<std::size_t>(text.getLength()));
}

Bytes pbkdf2(const STRING& password, const Bytes& salt, int iterations)
{
    Bytes hash(passwordHashBytes);
    detail::pbkdf2Sha256(password, salt.data(), salt.size(), iterations, hash.data(), hash.size());
    return hash;
}

STRING base64Of(const Bytes& bytes)
{
    ArrayOfData data;
    data.addElements(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return encodeBase64(data);
}

// The bytes of canonical Base64 (what base64Of writes), or false.
bool fromBase64(const std::string& text, Bytes& bytes)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    // Four characters stand for three bytes: the 44 characters of a 32-byte hash decode to 33
    // bytes, of which one is padding cut off below.
    Bytes decoded(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0)
        return false;
    // EVP_DecodeBlock counts padding as decoded bytes, so the '=' signs are counted here. For a
    // text of '=' alone the search gives npos and the unsigned sum wraps round to text.size(),
    // which is at least 4 and so refused.
    const std::size_t fill = text.size() - text.find_last_not_of('=') - 1;
    if (fill > 2)
        return false;
    decoded.resize(static_cast<std::size_t>(length) - fill);
    // Anything but the canonical text (blanks, bits beyond the end) is malformed.
    if (std::string(base64Of(decoded).getText()) != text)
        return false;
    bytes = std::move(decoded);
    return true;
}

// The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both.
bool sameBytes(const Bytes& a, const Bytes& b) { return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0; }

// "<scheme>$<iterations>$<salt>$<hash>" split; false when it is not of that form.
bool matchesPbkdf2(const std::string& stored, const STRING& password)
{
    std::vector<std::string> fields;
    // Empty fields are kept, so four fields mean exactly three '$' signs; Base64 has no '$' that
    // could split a salt or hash.
    for (std::size_t start = 0;;) {
        const std::size_t end = stored.find('$', start);
        fields.push_back(stored.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Nine digits at most stay below INT_MAX, so std::stoi cannot throw, and the digit test keeps
    // out signs and blanks.
    if (fields.size() != 4 || fields[0] != passwordHashScheme || fields[1].empty() || fields[1].size() > 9 ||
        fields[1].find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int iterations = std::stoi(fields[1]);
    Bytes salt;
    Bytes hash;
    if (iterations < 1 || iterations > passwordHashMaxIterations || !fromBase64(fields[2], salt) ||
        !fromBase64(fields[3], hash) || salt.size() < static_cast<std::size_t>(passwordSaltBytes) ||
        hash.size() != static_cast<std::size_t>(passwordHashBytes))
        return false;
    // The count comes from the stored text, so texts made with another passwordHashIterations
    // still match.
    return sameBytes(pbkdf2(password, salt, iterations), hash);
}

bool matchesLegacy(const std::string& stored, const STRING& password)
{
    Bytes digest(md5DigestBytes);
    // Needs the 32 hexadecimal digits that isLegacyPasswordDigest has checked; a pair such as "a7"
    // gives 10 * 16 + 7 = 167.
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<unsigned char>(qor::hexDigitValue(stored[2 * i]) * 16 + qor::hexDigitValue(stored[2 * i + 1]));
    const std::string bytes = legacyBytes(password);
    Bytes computed(md5DigestBytes);
    md5Digest(bytes.data(), bytes.size(), computed.data());
    return sameBytes(computed, digest);
}

} // namespace

STRING hashPassword(const STRING& password)
{
    Bytes salt(passwordSaltBytes);
    if (RAND_bytes(salt.data(), passwordSaltBytes) != 1)
        throw AllocError();
    const Bytes hash = pbkdf2(password, salt, passwordHashIterations);
    return STRING(passwordHashScheme) + "$" + formatNumber(passwordHashIterations) + "$" + base64Of(salt) + "$" +
           base64Of(hash);
}

bool isLegacyPasswordDigest(const STRING& stored)
{
    if (stored.getLength() != 2 * md5DigestBytes)
        return false;
    for (int i = 0; i < stored.getLength(); ++i)
        if (qor::hexDigitValue(stored.getText()[i]) < 0)
            return false;
    return true;
}

bool passwordMatches(const STRING& stored, const STRING& password)
{
    const std::string text(stored.getText(), static_cast<std::size_t>(stored.getLength()));
    // The forms cannot be confused, as '$' is no hexadecimal digit. An empty text goes on to
    // matchesPbkdf2, where it is one empty field and is refused.
    if (isLegacyPasswordDigest(stored))
        return matchesLegacy(text, password);
    return matchesPbkdf2(text, password);
}

} // namespace qor
