// The stored forms of login passwords: the salted PBKDF2 form, the legacy MD5 digest
// that a login still accepts, and the texts that match nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "qor/crypto/password_hash.h"
#include "qor/file.h"
#include "tests/qor/support.h"

namespace {

using qor::STRING;
using qor_test::bytes;

// A password as the dialogs hand it over: UTF-8 from Qt, tagged by the library's rule.
STRING typed(const char* utf8) { return qor::nameFromSystem(std::string(utf8)); }

std::string md5Hex(const std::string& text)
{
    unsigned char digest[qor::md5DigestBytes];
    qor::md5Digest(text.data(), text.size(), digest);
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 0xF];
    }
    return hex;
}

TEST(PasswordHash, TheStoredFormHoldsNeitherThePasswordNorItsDigest)
{
    const STRING password = typed("geheim");
    const std::string stored = bytes(qor::hashPassword(password));
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$600000$", 0), 0u) << stored;
    EXPECT_EQ(stored.find("geheim"), std::string::npos);
    EXPECT_EQ(stored.find(md5Hex("geheim")), std::string::npos);
    // Salt and hash: 16 and 32 bytes in Base64.
    const std::size_t saltStart = stored.find('$', 14) + 1;
    const std::size_t hashStart = stored.find('$', saltStart) + 1;
    EXPECT_EQ(hashStart - saltStart - 1, 24u);
    EXPECT_EQ(stored.size() - hashStart, 44u);

    EXPECT_TRUE(qor::passwordMatches(stored.c_str(), password));
    EXPECT_FALSE(qor::passwordMatches(stored.c_str(), typed("Geheim")));
    EXPECT_FALSE(qor::passwordMatches(stored.c_str(), typed("")));
    // A fresh salt every time: one password, two texts.
    EXPECT_NE(bytes(qor::hashPassword(password)), stored);
}

TEST(PasswordHash, TheUtf8BytesAreHashedWhateverTheTextsTag)
{
    // The same characters tagged Windows-1252 and UTF-8.
    const STRING ansi = typed("M\xC3\xBCller1");
    ASSERT_EQ(ansi.getCharSet(), STRING::ansiCharSet);
    const STRING utf8 = qor_test::tagged("M\xC3\xBCller1", STRING::utf8CharSet);
    EXPECT_TRUE(qor::passwordMatches(qor::hashPassword(ansi), utf8));
    EXPECT_TRUE(qor::passwordMatches(qor::hashPassword(utf8), ansi));
}

TEST(PasswordHash, TheLegacyDigestIsTheMd5OfTheWindows1252BytesElseTheUtf8Ones)
{
    const struct {
        const char* password; // UTF-8
        std::string hashed;   // the bytes the old client hashed
    } cases[] = {
        {"abc", "abc"},
        {"M\xC3\xBCller1", "M\xFCller1"},           // ü has a Windows-1252 form
        {"\xE2\x82\xAC" "5", "\x80" "5"},           // so has the euro sign
        {"\xD0\x96uk", "\xD0\x96uk"},               // Cyrillic has none: UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        const std::string digest = md5Hex(c.hashed);
        EXPECT_TRUE(qor::isLegacyPasswordDigest(digest.c_str()));
        EXPECT_TRUE(qor::passwordMatches(digest.c_str(), typed(c.password)));
        std::string lower = digest;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char x) { return std::tolower(x); });
        EXPECT_TRUE(qor::passwordMatches(lower.c_str(), typed(c.password)));
        EXPECT_FALSE(qor::passwordMatches(digest.c_str(), typed("other")));
    }
    EXPECT_EQ(md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(PasswordHash, EmptyAndMalformedTextsMatchNothing)
{
    const STRING password = typed("pw");
    const std::string good = bytes(qor::hashPassword(password));
    const std::size_t saltStart = good.find('$', 14) + 1;
    const std::string salt = good.substr(saltStart, 24);
    const std::string hash = good.substr(good.rfind('$') + 1);
    const std::string md5 = md5Hex("pw");
    const std::string cases[] = {
        "",
        "pbkdf2-sha256",
        "pbkdf2-sha256$600000$" + salt,
        "pbkdf2-sha256$600000$" + salt + "$",
        "pbkdf2-sha256$$" + salt + "$" + hash,
        "pbkdf2-sha256$0$" + salt + "$" + hash,
        "pbkdf2-sha256$100000000$" + salt + "$" + hash,
        "pbkdf2-sha256$-1$" + salt + "$" + hash,
        "pbkdf2-sha256$600000$" + salt + "$" + hash + "$",
        "pbkdf2-sha512$600000$" + salt + "$" + hash,
        "pbkdf2-sha256$600000$" + salt.substr(0, 23) + "*$" + hash,
        "pbkdf2-sha256$600000$" + salt + "$" + hash.substr(0, 40),
        "pbkdf2-sha256$600000$ " + salt + "$" + hash,
        "pbkdf2-sha256$600000$" + std::string("AAAAAAAAAAA=") + "$" + hash, // an 8-byte salt
        md5.substr(0, 31),
        md5 + "0",
        md5.substr(0, 31) + "G",
    };
    for (const std::string& stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(qor::passwordMatches(stored.c_str(), password));
    }
    EXPECT_TRUE(qor::passwordMatches(good.c_str(), password));
    EXPECT_FALSE(qor::isLegacyPasswordDigest(md5.substr(0, 31).c_str()));
}

} // namespace
