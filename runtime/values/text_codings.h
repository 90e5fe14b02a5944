// Text in transport-safe forms: hex text of byte blocks and the Blowfish cipher
// behind the commands of commands.h (percent coding for URLs with 8-bit
// characters sent as UTF-8, encryption of a text under a key into hex text).
#pragma once
#include <cstdint>
#include <memory>

#include "runtime/values/commands.h"

// --- hex text ---
// 0..15 for a hex digit of either case, -1 for any other byte.
int HexDigitValue(unsigned char c);
// Any character that is no hex digit counts with its own code.
int HexPairValue(char high, char low);
// 2 * n digits, high nibble first; n <= 0 gives an empty string.
RtString HexEncode(const void* bytes, int n, bool upperCase);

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
