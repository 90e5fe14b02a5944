// Text codings: the percent-coding table, hex text, Blowfish against the
// published block vectors, and encryption round trips over lengths and keys.
#include "runtime/values/text_codings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/values/value_test_support.h"

namespace {

// Letters and digits pass unchanged, and other bytes are escaped in lower-case hex. A byte from
// 0x80 up is taken as the code point of the same number and written as two UTF-8 bytes: 0xE4 gives
// 0xC0 + 3 and 0x80 + 0x24, hence %c3%a4.
TEST(TextCodings, PercentCodingTable) {
  struct Case {
    std::string plain;
    std::string coded;
  } encodes[] = {
      {"a b.c", "a%20b%2ec"},
      {"\xE4", "%c3%a4"},
      {"\xA0", "%c2%a0"},
      {"Az09-_.~", "Az09%2d%5f%2e%7e"},
      {"\x80\xBF\xC0\xFF", "%c2%80%c2%bf%c3%80%c3%bf"},
      {std::string("x\0y", 3), "x%00y"},
      {"", ""},
  };
  for (const Case& c : encodes) EXPECT_EQ(Text(UrlEncode(Bytes(c.plain))), c.coded) << c.coded;

  // Decoding also accepts a plus sign as a space, upper-case hex and raw UTF-8 bytes. A code point
  // above 255 has no single byte and becomes a space. In the last row 0x29 is below 0x40 and is
  // added to 3 * 64, giving 0xE9.
  struct Case decodes[] = {
      {"a b c", "a+b%20c"},
      {"\xE4", "%c3%a4"},
      {"\xE4", "%C3%A4"},
      {"\xA0", "%c2%a0"},
      {"100", "100%"},
      {"z1", "%zz1"},       // a broken escape takes the next character along
      {"", "%4"},
      {" ", "%e2%82%ac"},   // code point above 255
      {"a b", "a\xE2\x82\xAC" "b"},
      {"", "%c3"},          // lead byte cut off by the end
      {"x", "%80x"},        // stray continuation byte
      {"", "%f0%9f%98%80"}, // four-byte sequences do not decode
      {"\xE9", "%c3%29"},   // continuation bits are taken without their prefix
  };
  for (const Case& c : decodes) EXPECT_EQ(Text(UrlDecode(Bytes(c.coded))), c.plain) << c.coded;
}

TEST(TextCodings, PercentCodingRoundTripsEveryByte) {
  // Zero is included, so the decoder has to restore a NUL in the middle of a string that goes on.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Text(UrlDecode(UrlEncode(Bytes(all)))), all);
}

TEST(TextCodings, HexText) {
  const unsigned char bytes[] = {0x00, 0xAB, 0xFF};
  EXPECT_STREQ(HexEncode(bytes, 3, false).c_str(), "00abff");
  EXPECT_STREQ(HexEncode(bytes, 3, true).c_str(), "00ABFF");
  EXPECT_EQ(HexEncode(bytes, 0, false).length, 0u);
  // A negative count is treated like zero and gives an empty text.
  EXPECT_EQ(HexEncode(bytes, -1, true).length, 0u);
  // The first digit counts sixteenfold: 4 * 16 + 15 = 79.
  EXPECT_EQ(HexPairValue('4', 'F'), 79);
  EXPECT_EQ(HexPairValue('a', '0'), 160);
  // The letter g is not a hex digit; it is not rejected here but contributes its character code,
  // 103.
  EXPECT_EQ(HexPairValue('0', 'g'), 103);
}

TEST(TextCodings, BlowfishPublishedBlockVectors) {
  struct Case {
    unsigned char key[8];
    uint32_t left, right, cipherLeft, cipherRight;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0x4EF99745, 0x6198DD78},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, 0xFFFFFFFF, 0x51866FD5, 0xB85ECB8A},
      {{0x30, 0, 0, 0, 0, 0, 0, 0}, 0x10000000, 0x00000001, 0x7D856F9A, 0x613063F2},
  };
  for (const Case& c : cases) {
    BlowfishContext context;
    // The order is create, set the key, use, destroy; the key schedule must be in place before a
    // block is processed.
    BlowfishCreate(context);
    BlowfishSetKey(context, c.key, 8);
    // Both block functions overwrite their arguments, so copies are used and the table values stay
    // available for comparison.
    uint32_t left = c.left, right = c.right;
    BlowfishEncryptBlock(context, left, right);
    EXPECT_EQ(left, c.cipherLeft);
    EXPECT_EQ(right, c.cipherRight);
    BlowfishDecryptBlock(context, left, right);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
    BlowfishDestroy(context);
  }
}

// Each 32-bit half is written lowest byte first, so 0x4EF99745 appears as 4597f94e in the hex
// text.
TEST(TextCodings, EncryptedTextReadsBlockHalvesLittleEndian) {
  RtString zeroKey = Bytes(std::string(8, '\0'));
  EXPECT_STREQ(EncryptToHex(zeroKey, Bytes(std::string(8, '\0'))).c_str(), "4597f94e78dd9861");
}

TEST(TextCodings, DecryptUndoesEncryptOverLengthsAndKeys) {
  const std::string keys[] = {"k", "8bytekey", std::string(72, 'q'), std::string(72, 'q') + "!"};
  // The sample must contain no NUL, since decrypted text ends at the first one.
  const std::string sample = "Sch\xF6nes Wetter, 16+1 Zeichen \xE4\xFC!";
  for (const std::string& key : keys) {
    for (size_t length : {0, 1, 7, 8, 9, 16}) {
      SCOPED_TRACE(std::to_string(key.size()) + "-byte key, " + std::to_string(length) + " bytes");
      std::string text = sample.substr(0, length);
      RtString hex = EncryptToHex(Bytes(key), Bytes(text));
      // Texts are padded to whole blocks of 8 bytes, and each block gives 16 hex digits: 1 and 8
      // bytes give 16 digits, 9 bytes give 32, and an empty text gives none.
      EXPECT_EQ(hex.length, (length + 7) / 8 * 16);
      EXPECT_EQ(Text(DecryptFromHex(Bytes(key), hex)), text);
    }
  }
}

// The key fills 18 words of 4 bytes, so "tail" behind byte 72 has no effect, and a short key is
// repeated until the 72 bytes are full.
TEST(TextCodings, KeysRepeatInACycleOf72Bytes) {
  RtString text("eight by");
  std::string key72;
  for (int i = 0; i < 72; ++i) key72 += static_cast<char>('A' + i % 26);
  EXPECT_EQ(Text(EncryptToHex(Bytes(key72), text)), Text(EncryptToHex(Bytes(key72 + "tail"), text)));
  EXPECT_EQ(Text(EncryptToHex(Bytes("abcd"), text)), Text(EncryptToHex(Bytes("abcdabcd"), text)));
  // This guards against a key that is ignored altogether, which would satisfy the equalities
  // above.
  EXPECT_NE(Text(EncryptToHex(Bytes("abcd"), text)), Text(EncryptToHex(Bytes("abce"), text)));
  // an empty key must not divide by zero: it acts as one zero byte
  EXPECT_EQ(Text(EncryptToHex(RtString(), text)), Text(EncryptToHex(Bytes(std::string(1, '\0')), text)));
  RtString hex = EncryptToHex(RtString(), text);
  EXPECT_STREQ(DecryptFromHex(RtString(), hex).c_str(), "eight by");
}

TEST(TextCodings, DecryptLowerCasesTheCallersHexAndStopsAtNul) {
  RtString key("schluessel");
  RtString hex = EncryptToHex(key, RtString("Gold"));
  std::string upper = Text(hex);
  // toupper is undefined for negative values other than EOF, hence the detour through unsigned
  // char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A named string is needed because decryption changes its argument in place; the comparison
  // after the call looks at exactly that side effect.
  RtString callers = Bytes(upper);
  EXPECT_STREQ(DecryptFromHex(key, callers).c_str(), "Gold");
  EXPECT_EQ(Text(callers), Text(hex));

  // a NUL inside the text ends it on the way back, like the padding does
  RtString withNul = EncryptToHex(key, Bytes(std::string("ab\0cd", 5)));
  EXPECT_EQ(Text(DecryptFromHex(key, withNul)), "ab");

  // a lone digit is no byte
  RtString one("a");
  EXPECT_EQ(DecryptFromHex(key, one).length, 0u);
}

}  // namespace
