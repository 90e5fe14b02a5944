// Text in transport-safe forms: percent coding for URLs (8-bit characters sent
// as UTF-8 and folded back to single bytes), hex text of byte blocks, and
// Blowfish encryption of a text under a key into hex text and back.
#pragma once
#include <cstdint>
#include <memory>

#include "runtime/values/rt_string.h"

// --- percent coding ---
RtString UrlEncode(const RtString& text);
RtString UrlDecode(const RtString& text);
// In place: two- and three-byte UTF-8 sequences become one byte, code points
// above 255 a blank; bytes that do not decode are dropped.
void Utf8ToLatin1(RtString& text);

// --- hex text ---
// Any character that is no hex digit counts with its own code.
int HexPairValue(char high, char low);
// 2 * n digits, high nibble first; n <= 0 gives an empty string.
RtString HexEncode(const void* bytes, int n, bool upperCase);

// --- text encryption ---
// Lower-case hex of the Blowfish (ECB, zero padding) cipher bytes of text.
RtString EncryptToHex(const RtString& key, const RtString& text);
// Lower-cases hex in place, decrypts, and ends the result at the first NUL:
// the zero padding, and also any NUL the original text held.
RtString DecryptFromHex(const RtString& key, RtString& hex);

// --- Blowfish ---
// Blocks are 8 bytes; the left half is bytes 0..3 read little-endian, the right
// half bytes 4..7. Encrypted text therefore decrypts only under the same
// convention, not with tools that read the halves big-endian.
struct BlowfishContext {
  std::unique_ptr<uint32_t[]> p;  // 18 words
  std::unique_ptr<uint32_t[]> s;  // four boxes of 256 words, one after the other
};

void BlowfishCreate(BlowfishContext& context);
void BlowfishDestroy(BlowfishContext& context);
// Key bytes are taken in a cycle, so only the first 72 count; an empty key
// acts as one zero byte.
void BlowfishSetKey(BlowfishContext& context, const void* key, int keyLength);
void BlowfishEncryptBlock(const BlowfishContext& context, uint32_t& left, uint32_t& right);
void BlowfishDecryptBlock(const BlowfishContext& context, uint32_t& left, uint32_t& right);
// n rounded up to a multiple of 8 (in 64 bits, so it cannot wrap).
uint64_t BlowfishPaddedSize(uint32_t n);
// out (and in, when the same) must hold BlowfishPaddedSize(n) bytes; the last
// block is filled up with zero bytes. Returns the padded size.
uint32_t BlowfishEncryptBuffer(const BlowfishContext& context, const void* in, void* out, uint32_t n);
// Decrypts n rounded up to whole blocks; in and out may be the same.
void BlowfishDecryptBuffer(const BlowfishContext& context, const void* in, void* out, uint32_t n);

// The fractional hex digits of pi that start every key schedule.
extern const uint32_t kBlowfishInitialP[18];
extern const uint32_t kBlowfishInitialS[1024];
