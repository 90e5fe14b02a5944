// Percent coding, hex text and Blowfish text encryption. Sizes derived from a
// text's length are worked out in 64 bits and refused (error 7) when the
// result could not be a string; the Blowfish tables are in blowfish_tables.cpp.
#include "runtime/values/text_codings.h"

#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/values/error_state.h"

namespace {

const char kLowerDigits[] = "0123456789abcdef";
const char kUpperDigits[] = "0123456789ABCDEF";

// Largest text a string can hold: its capacity is a uint32 and keeps the NUL.
constexpr uint64_t kMaxTextLength = 0xFFFFFFE0u;

bool IsPlainAlnum(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// A string of exactly n bytes from bytes (n <= kMaxTextLength).
RtString StringFromBytes(const char* bytes, uint32_t n) {
  RtString result;
  result.Append(bytes, n);
  return result;
}

}  // namespace

// --- percent coding ---

RtString UrlEncode(const RtString& text) {
  const unsigned char* src = reinterpret_cast<const unsigned char*>(text.data);
  uint64_t size = 0;
  for (uint32_t i = 0; i < text.length; ++i) {
    unsigned char b = src[i];
    size += IsPlainAlnum(b) ? 1 : b < 128 ? 3 : 6;
  }
  if (size > kMaxTextLength) {
    SetErrorCode(kErrorOutOfMemory);
    return RtString();
  }
  std::vector<char> out;
  out.reserve(size);
  auto escape = [&out](unsigned char b) {
    out.push_back('%');
    out.push_back(kLowerDigits[b >> 4]);
    out.push_back(kLowerDigits[b & 15]);
  };
  for (uint32_t i = 0; i < text.length; ++i) {
    unsigned char b = src[i];
    if (b < 128) {
      if (IsPlainAlnum(b)) {
        out.push_back(static_cast<char>(b));
      } else {
        escape(b);
      }
    } else {
      // the Latin-1 character as its two-byte UTF-8 form
      escape(b < 192 ? 0xC2 : 0xC3);
      escape(static_cast<unsigned char>((b & 0x3F) | 0x80));
    }
  }
  return StringFromBytes(out.data(), static_cast<uint32_t>(out.size()));
}

int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// Ends text after n bytes when that is shorter than it is.
void ShortenTo(RtString& text, uint32_t n) {
  if (n >= text.length) return;
  text.data[n] = 0;
  text.length = n;
}

}  // namespace

// Both decoders write at most one byte for each byte they read, and write it
// only after reading the bytes it comes from, so they work in place.

RtString UrlDecode(const RtString& text) {
  RtString result(text);
  unsigned char* bytes = reinterpret_cast<unsigned char*>(result.data);
  const uint32_t n = result.length;
  uint32_t i = 0, out = 0;
  while (i < n) {
    unsigned char c = bytes[i];
    if (c == '%') {
      int high = i + 1 < n ? HexDigitValue(bytes[i + 1]) : -1;
      int low = i + 2 < n ? HexDigitValue(bytes[i + 2]) : -1;
      if (high >= 0 && low >= 0) {
        bytes[out++] = static_cast<unsigned char>(high * 16 + low);
        i += 3;
      } else {
        // a broken escape loses the percent sign and the character after it
        i += 2;
      }
    } else {
      bytes[out++] = c == '+' ? ' ' : c;
      ++i;
    }
  }
  ShortenTo(result, out);
  Utf8ToLatin1(result);
  return result;
}

void Utf8ToLatin1(RtString& text) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(text.data);
  const uint32_t n = text.length;
  uint32_t i = 0, out = 0;
  while (i < n) {
    unsigned char c = bytes[i++];
    if (c < 128) {
      bytes[out++] = c;
      continue;
    }
    // Continuation bytes are taken by their low six bits without checking
    // their 10 prefix.
    uint32_t codePoint;
    if ((c & 0xE0) == 0xC0 && i < n) {
      codePoint = ((c & 0x1Fu) << 6) | (bytes[i] & 0x3Fu);
      i += 1;
    } else if ((c & 0xF0) == 0xE0 && static_cast<uint64_t>(i) + 1 < n) {
      codePoint = ((c & 0x0Fu) << 12) | ((bytes[i] & 0x3Fu) << 6) | (bytes[i + 1] & 0x3Fu);
      i += 2;
    } else {
      continue;  // stray continuation byte, four-byte lead, or cut-off sequence
    }
    bytes[out++] = codePoint <= 255 ? static_cast<unsigned char>(codePoint) : ' ';
  }
  ShortenTo(text, out);
}

// --- hex text ---

int HexPairValue(char high, char low) {
  auto digit = [](char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    int value = HexDigitValue(c);
    return value >= 0 ? value : static_cast<int>(c);
  };
  return 16 * digit(high) + digit(low);
}

RtString HexEncode(const void* bytes, int n, bool upperCase) {
  if (n <= 0) return RtString();
  uint64_t size = 2 * static_cast<uint64_t>(n);
  if (size > kMaxTextLength) {
    SetErrorCode(kErrorOutOfMemory);
    return RtString();
  }
  const char* digits = upperCase ? kUpperDigits : kLowerDigits;
  const unsigned char* src = static_cast<const unsigned char*>(bytes);
  RtString result;
  result.Reserve(static_cast<uint32_t>(size), false);
  char* out = result.data;
  for (int i = 0; i < n; ++i) {
    *out++ = digits[src[i] >> 4];
    *out++ = digits[src[i] & 15];
  }
  *out = 0;
  result.length = static_cast<uint32_t>(size);
  return result;
}

// --- Blowfish ---

namespace {

constexpr int kRounds = 16;

uint32_t Feistel(const uint32_t* s, uint32_t x) {
  return ((s[x >> 24] + s[256 + ((x >> 16) & 255)]) ^ s[512 + ((x >> 8) & 255)]) + s[768 + (x & 255)];
}

uint32_t LoadLittle(const unsigned char* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreLittle(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

void BlowfishCreate(BlowfishContext& context) {
  context.p.reset(new uint32_t[18]());
  context.s.reset(new uint32_t[1024]());
}

void BlowfishDestroy(BlowfishContext& context) {
  context.p.reset();
  context.s.reset();
}

void BlowfishSetKey(BlowfishContext& context, const void* key, int keyLength) {
  uint32_t* p = context.p.get();
  uint32_t* s = context.s.get();
  std::memcpy(p, kBlowfishInitialP, sizeof kBlowfishInitialP);
  std::memcpy(s, kBlowfishInitialS, sizeof kBlowfishInitialS);

  // An empty key would take its bytes modulo zero; it counts as one zero byte.
  static const unsigned char kZeroKey[1] = {0};
  const unsigned char* bytes = static_cast<const unsigned char*>(key);
  if (keyLength <= 0 || !bytes) {
    bytes = kZeroKey;
    keyLength = 1;
  }
  int next = 0;
  for (int i = 0; i < 18; ++i) {
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
      word = (word << 8) | bytes[next];
      next = (next + 1) % keyLength;
    }
    p[i] ^= word;
  }

  uint32_t left = 0, right = 0;
  for (int i = 0; i < 18; i += 2) {
    BlowfishEncryptBlock(context, left, right);
    p[i] = left;
    p[i + 1] = right;
  }
  for (int i = 0; i < 1024; i += 2) {
    BlowfishEncryptBlock(context, left, right);
    s[i] = left;
    s[i + 1] = right;
  }
}

namespace {

// The sixteen rounds with the P entries in the order key(0), key(1), ...,
// key(17): decryption is encryption with P read backwards.
template <typename KeyOrder>
void BlowfishRounds(const BlowfishContext& context, uint32_t& left, uint32_t& right, KeyOrder key) {
  const uint32_t* p = context.p.get();
  const uint32_t* s = context.s.get();
  uint32_t l = left, r = right;
  for (int i = 0; i < kRounds; ++i) {
    l ^= p[key(i)];
    r ^= Feistel(s, l);
    std::swap(l, r);
  }
  // undo the last exchange
  std::swap(l, r);
  r ^= p[key(kRounds)];
  l ^= p[key(kRounds + 1)];
  left = l;
  right = r;
}

}  // namespace

void BlowfishEncryptBlock(const BlowfishContext& context, uint32_t& left, uint32_t& right) {
  BlowfishRounds(context, left, right, [](int i) { return i; });
}

void BlowfishDecryptBlock(const BlowfishContext& context, uint32_t& left, uint32_t& right) {
  BlowfishRounds(context, left, right, [](int i) { return kRounds + 1 - i; });
}

uint64_t BlowfishPaddedSize(uint32_t n) { return (static_cast<uint64_t>(n) + 7) & ~uint64_t(7); }

uint32_t BlowfishEncryptBuffer(const BlowfishContext& context, const void* in, void* out, uint32_t n) {
  uint64_t total = BlowfishPaddedSize(n);
  if (total == 0 || total > UINT32_MAX) return 0;
  const unsigned char* src = static_cast<const unsigned char*>(in);
  unsigned char* dst = static_cast<unsigned char*>(out);
  for (uint64_t offset = 0; offset < total; offset += 8) {
    unsigned char* block = dst + offset;
    uint64_t available = n - offset < 8 ? n - offset : 8;
    if (src != dst) std::memmove(block, src + offset, available);
    if (available < 8) std::memset(block + available, 0, 8 - available);
    uint32_t left = LoadLittle(block), right = LoadLittle(block + 4);
    BlowfishEncryptBlock(context, left, right);
    StoreLittle(block, left);
    StoreLittle(block + 4, right);
  }
  return static_cast<uint32_t>(total);
}

void BlowfishDecryptBuffer(const BlowfishContext& context, const void* in, void* out, uint32_t n) {
  const unsigned char* src = static_cast<const unsigned char*>(in);
  unsigned char* dst = static_cast<unsigned char*>(out);
  for (uint64_t offset = 0; offset < n; offset += 8) {
    unsigned char* block = dst + offset;
    if (src != dst) std::memmove(block, src + offset, 8);
    uint32_t left = LoadLittle(block), right = LoadLittle(block + 4);
    BlowfishDecryptBlock(context, left, right);
    StoreLittle(block, left);
    StoreLittle(block + 4, right);
  }
}

// --- text encryption ---

namespace {

// Hex text holds two digits a byte, and HexEncode counts bytes in an int.
constexpr uint64_t kMaxCipherBytes = 0x7FFFFFF0u;

// The schedule reads 72 key bytes at most, so a longer key is cut there
// before its length has to fit an int.
int KeyBytesUsed(const RtString& key) { return static_cast<int>(key.length < 72 ? key.length : 72); }

}  // namespace

RtString EncryptToHex(const RtString& key, const RtString& text) {
  if (text.length == 0) return RtString();
  uint64_t total = BlowfishPaddedSize(text.length);
  if (total > kMaxCipherBytes) {
    SetErrorCode(kErrorOutOfMemory);
    return RtString();
  }
  BlowfishContext context;
  BlowfishCreate(context);
  BlowfishSetKey(context, key.data, KeyBytesUsed(key));
  std::vector<unsigned char> cipher(total);
  uint32_t written = BlowfishEncryptBuffer(context, text.data, cipher.data(), text.length);
  BlowfishDestroy(context);
  return HexEncode(cipher.data(), static_cast<int>(written), false);
}

RtString DecryptFromHex(const RtString& key, RtString& hex) {
  for (uint32_t i = 0; i < hex.length; ++i)
    hex.data[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(hex.data[i])));
  uint32_t byteCount = hex.length / 2;
  if (byteCount == 0) return RtString();

  // Not validated: a digit above '9' counts as a letter, whatever it is.
  std::vector<unsigned char> plain(BlowfishPaddedSize(byteCount), 0);
  const unsigned char* digits = reinterpret_cast<const unsigned char*>(hex.data);
  auto value = [](unsigned char c) { return c <= '9' ? c - 48 : c - 87; };
  for (uint32_t k = 0; k < byteCount; ++k)
    plain[k] = static_cast<unsigned char>(16 * value(digits[2 * k]) + value(digits[2 * k + 1]));

  BlowfishContext context;
  BlowfishCreate(context);
  BlowfishSetKey(context, key.data, KeyBytesUsed(key));
  BlowfishDecryptBuffer(context, plain.data(), plain.data(), byteCount);
  BlowfishDestroy(context);

  uint32_t textLength = 0;
  while (textLength < byteCount && plain[textLength] != 0) ++textLength;
  return StringFromBytes(reinterpret_cast<const char*>(plain.data()), textLength);
}
