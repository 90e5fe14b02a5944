// RtString: the dialect's string value. A growable byte string with an explicit
// length and a NUL behind the text; empty strings share one read-only buffer.
// Operators and relations over strings, texts and numbers are declared here too.
#pragma once
#include <cstdint>

extern const char EmptyStringBuffer[1];

class RtString {
 public:
  char* data;
  uint32_t capacity;  // bytes owned at data, NUL included; 0 while data is EmptyStringBuffer
  uint32_t length;    // bytes of text before the terminating NUL

  RtString() : data(const_cast<char*>(EmptyStringBuffer)), capacity(0), length(0) {}
  RtString(const char* text);  // NOLINT: the dialect converts texts implicitly
  RtString(const RtString& other);
  RtString(RtString&& other) noexcept;
  explicit RtString(int value);
  explicit RtString(float value);
  explicit RtString(double value);
  ~RtString();

  void Release();
  void Reserve(uint32_t n, bool keep);
  char* GetBuffer(uint32_t n);
  void SyncLength();

  RtString& operator=(const RtString& other);
  RtString& operator=(RtString&& other) noexcept;
  RtString& operator=(const char* text);
  void AssignExact(const char* text);

  RtString& Append(const char* text);
  RtString& Append(const char* text, uint32_t n);
  RtString& operator+=(const RtString& other);
  RtString& operator+=(const char* text) { return Append(text); }
  RtString& operator+=(int value);
  RtString& operator+=(float value);
  RtString& operator+=(double value);
  void AppendChar(char c);

  RtString Substring(int start, int count) const;
  void Truncate(int n);
  bool Equals(const RtString& other) const;

  const char* c_str() const { return data; }
  bool IsEmpty() const { return length == 0; }

  void Swap(RtString& other) noexcept;
};

// Copies n bytes between two ranges that never overlap.
void CopyBytes(void* dst, const void* src, uint32_t n);
// Length up to the first NUL, which may be shorter than the length field.
int StringLength(const RtString& s);

// --- numbers and text ---
// Locale-free atof/atoi: leading blanks skipped, longest valid prefix read, 0 when none.
double TextToDouble(const char* text);
int TextToInt(const char* text);
double StringToDouble(const RtString& s);
int StringToInt(const RtString& s);
// The one number-to-text rule: 10 significant digits, decimal form for decimal
// exponents -1..9, else "1.5e+010"; a trailing '.' is cut. Writes at most 31 bytes + NUL.
int FormatNumberText(double value, char* out);
// Decimal text of an int, with '-' for negative values. Writes at most 11 bytes + NUL.
int FormatIntText(int value, char* out);

// --- concatenation ---
RtString operator+(const RtString& a, const RtString& b);
RtString operator+(const RtString& a, const char* b);
RtString operator+(const RtString& a, int b);
RtString operator+(const RtString& a, float b);
RtString operator+(const RtString& a, double b);
RtString operator+(const char* a, const RtString& b);
RtString Concat(const char* a, int b);
RtString Concat(const char* a, float b);
RtString Concat(const char* a, double b);
RtString operator+(int a, const RtString& b);
RtString Concat(int a, const char* b);
RtString operator+(float a, const RtString& b);
RtString Concat(float a, const char* b);
RtString operator+(double a, const RtString& b);
RtString Concat(double a, const char* b);
// C++ allows no operator between a text and a plain number or two texts:
// those mixes are joined by Concat.
RtString Concat(const char* a, const char* b);

// --- text relations (strcmp order: unsigned bytes, stop at the first NUL) ---
int CompareText(const RtString& a, const char* b);
bool operator==(const RtString& a, const RtString& b);
bool operator!=(const RtString& a, const RtString& b);
bool operator<(const RtString& a, const RtString& b);
bool operator>(const RtString& a, const RtString& b);
bool operator<=(const RtString& a, const RtString& b);
bool operator>=(const RtString& a, const RtString& b);
bool operator==(const RtString& a, const char* b);
bool operator!=(const RtString& a, const char* b);
bool operator<(const RtString& a, const char* b);
bool operator>(const RtString& a, const char* b);
bool operator<=(const RtString& a, const char* b);
bool operator>=(const RtString& a, const char* b);
bool operator==(const char* a, const RtString& b);
bool operator!=(const char* a, const RtString& b);
bool operator<(const char* a, const RtString& b);
bool operator>(const char* a, const RtString& b);
bool operator<=(const char* a, const RtString& b);
bool operator>=(const char* a, const RtString& b);
bool StringEqual(const char* a, const char* b);
bool StringNotEqual(const char* a, const char* b);
bool StringLess(const char* a, const char* b);
bool StringGreater(const char* a, const char* b);
bool StringLessEqual(const char* a, const char* b);
bool StringGreaterEqual(const char* a, const char* b);

// --- text with number: the text is read as a number first (atof for double and
// float, atoi for int); relations keep the written operand order ---
#define RT_NUMBER_RELATIONS(T)                 \
  bool operator==(const RtString& s, T x);     \
  bool operator!=(const RtString& s, T x);     \
  bool operator<(const RtString& s, T x);      \
  bool operator>(const RtString& s, T x);      \
  bool operator<=(const RtString& s, T x);     \
  bool operator>=(const RtString& s, T x);     \
  bool operator==(T x, const RtString& s);     \
  bool operator!=(T x, const RtString& s);     \
  bool operator<(T x, const RtString& s);      \
  bool operator>(T x, const RtString& s);      \
  bool operator<=(T x, const RtString& s);     \
  bool operator>=(T x, const RtString& s);
RT_NUMBER_RELATIONS(double)
RT_NUMBER_RELATIONS(float)
RT_NUMBER_RELATIONS(int)
#undef RT_NUMBER_RELATIONS

int CompareNumber(const RtString& s, const double& x);
int CompareNumber(const RtString& s, const int& x);
