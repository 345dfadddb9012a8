#include "server/access/password_cipher.h"

#include <gtest/gtest.h>

#include <string>

namespace tavimo {
namespace {

// The expected values below come from a separate Blowfish implementation
// (written from the cipher's definition, with its tables computed from the
// digits of pi, and checked against the published vectors), applying our
// framing and half order; they are not outputs of this code.
const std::string kKey = "0a:1b:2c:3d:4e:5f";

std::string Enciphered(const std::string& text) {
  return EncodeStringBase64(EncryptString(text, kKey));
}

TEST(PasswordCipherTest, EnciphersFramedTextToTheStoredFormat) {
  const struct {
    std::string text;
    const char* stored;
  } cases[] = {
      {"", "UwDXrjSwtBQ="},                   // one block: length 0 and four zero bytes
      {"abcd", "t/OEMnvxOGk="},               // fills one block exactly
      {"abcde", "RAbIdaq64u638sb4CkYoYA=="},  // one byte into a second block
      {"password1234", "KbpNLOjtXmRoAxXbjAxQAw=="},
      {"password12345", "JyonbtZ22V1oAxXbjAxQA4vLm9JjLptV"},
      {"パスワード", "04TgRjh7YCMAMADtsYopLaCJVH/2jGcM"},  // 15 bytes counted
      {std::string("a\0b", 3), "6mRiE1dmSKk="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Enciphered(c.text), c.stored);
    EXPECT_EQ(DecryptString(DecodeStringBase64(c.stored), kKey), c.text);
  }
}

TEST(PasswordCipherTest, EmptyPlaintextUnderTheAllZeroKeyIsThePublishedVector) {
  // Framed, the empty text is the all-zero block; the published cipher text
  // 4EF997456198DD78 has its halves byte-reversed in our order.
  std::string zero_key(8, '\0');
  EXPECT_EQ(EncryptString("", zero_key), "\x45\x97\xF9\x4E\x78\xDD\x98\x61");
}

TEST(PasswordCipherTest, KeyTextCountsWithItsFirst56BytesOnly) {
  // Under the whole 60 bytes the value would differ.
  const std::string long_key = "01234567890123456789012345678901234567890123456789abcdefXYZW";
  EXPECT_EQ(EncodeStringBase64(EncryptString("secret", long_key)), "HM0NJV8gdatGIkkT3SolQA==");
}

TEST(PasswordCipherTest, EmptyKeyFailsBothWays) {
  EXPECT_EQ(EncryptString("secret", ""), "Error");
  EXPECT_EQ(DecryptString(DecodeStringBase64("t/OEMnvxOGk="), ""), "Error");
}

// Ciphertexts of framed blocks with chosen length words, made under kKey by
// the separate implementation.
TEST(PasswordCipherTest, DeciphersByTheLengthWord) {
  const struct {
    const char* name;
    std::string cipher;
    std::string expected;
  } cases[] = {
      {"negative length", DecodeStringBase64("8l3qYF7V1Ls="), ""},
      {"zero length", DecodeStringBase64("zYYs7jgo2DI="), ""},
      {"length beyond the data", DecodeStringBase64("rOQbdoO3bis="), "Error"},
      {"later block ignored", DecodeStringBase64("34rHkmDXk8uwutQa6NTvTg=="), "wxyz"},
      {"text over two blocks", DecodeStringBase64("iFZfskQxlCawutQa6NTvTg=="), "wxyz12345678"},
      {"empty input", "", "Error"},
      // 5 bytes, completed with three zero bytes: length 3, then 2B 1E EE.
      {"short last piece", "\xA4\xC7\x8E\x88\xD8", "\x2B\x1E\xEE"},
      // A piece after the text's blocks is deciphered and ignored.
      {"trailing piece", DecodeStringBase64("t/OEMnvxOGk=") + "xyz", "abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecryptString(c.cipher, kKey), c.expected);
  }
}

TEST(PasswordCipherTest, WrongKeyNeverGivesTheText) {
  std::string cipher = EncryptString("password12345", kKey);
  std::string other = DecryptString(cipher, "0a:1b:2c:3d:4e:50");
  EXPECT_NE(other, "password12345");
}

}  // namespace
}  // namespace tavimo
