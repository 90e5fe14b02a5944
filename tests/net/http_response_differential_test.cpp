// The response reader against a second reading of HTTP/1.1 framing written
// apart from it (whole responses at once, by the grammar): thousands of valid
// responses built at random must arrive byte for byte however they are cut,
// and the same responses with one byte changed, added or dropped must be
// refused unless the second reading finds them valid too, with the same body.
// Seeded, so every run sees the same responses; a few seconds at most.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/net/http_download.h"

namespace {

const char kTokenChars[] = "!#$%&'*+-.^_`|~0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// --- the second reading ---

bool InSet(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool HexDigit(char c) { return Digit(c) || InSet(c, "abcdefABCDEF"); }
bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Control(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; }

// A run of at least one character that passes test, from *at; false when none.
template <typename Test>
bool Run(const std::string& s, size_t* at, Test test) {
  const size_t begin = *at;
  while (*at < s.size() && test(s[*at])) ++*at;
  return *at > begin;
}
bool Token(const std::string& s, size_t* at) { return Run(s, at, [](char c) { return InSet(c, kTokenChars); }); }
void Blanks(const std::string& s, size_t* at) { Run(s, at, Blank); }

// "HTTP/" DIGIT "." DIGIT, blanks, three digits, then the end or a blank.
bool StatusLine(const std::string& s, bool* http10, int* code) {
  if (s.compare(0, 5, "HTTP/") != 0 || s.size() < 9 || !Digit(s[5]) || s[6] != '.' || !Digit(s[7])) return false;
  size_t at = 8;
  if (!Run(s, &at, [](char c) { return c == ' '; })) return false;
  const size_t begin = at;
  if (!Run(s, &at, Digit) || at - begin < 3) return false;
  at = begin + 3;
  if (at < s.size() && s[at] != ' ') return false;
  *http10 = s[5] == '1' && s[7] == '0';
  *code = std::stoi(s.substr(begin, 3));
  return true;
}

// token ":" OWS value OWS
bool FieldLine(const std::string& s, std::string* name, std::string* value) {
  size_t at = 0;
  if (!Token(s, &at) || at == s.size() || s[at] != ':') return false;
  *name = s.substr(0, at);
  size_t begin = at + 1, end = s.size();
  Blanks(s, &begin);
  while (end > begin && Blank(s[end - 1])) --end;
  *value = s.substr(begin, end - begin);
  return true;
}

// DQUOTE *( qdtext / quoted-pair ) DQUOTE from *at.
bool QuotedString(const std::string& s, size_t* at) {
  if (*at >= s.size() || s[*at] != '"') return false;
  for (++*at; *at < s.size(); ++*at) {
    if (s[*at] == '"') {
      ++*at;
      return true;
    }
    if (s[*at] == '\\' && ++*at == s.size()) return false;
    if (Control(s[*at])) return false;
  }
  return false;
}

// 1*HEXDIG *( BWS ";" BWS token [ BWS "=" BWS ( token / quoted-string ) ] ) BWS
bool ChunkLine(const std::string& s, std::string* digits) {
  size_t at = 0;
  if (!Run(s, &at, HexDigit)) return false;
  *digits = s.substr(0, at);
  for (;;) {
    Blanks(s, &at);
    if (at == s.size()) return true;
    if (s[at++] != ';') return false;
    Blanks(s, &at);
    if (!Token(s, &at)) return false;
    size_t after = at;
    Blanks(s, &after);
    if (after < s.size() && s[after] == '=') {
      at = after + 1;
      Blanks(s, &at);
      if (!Token(s, &at) && !QuotedString(s, &at)) return false;
    }
  }
}

// Lines end at "\n", one CR before it dropped; a CR or NUL anywhere else, or
// no line end before the data runs out, is invalid.
bool NextLine(const std::string& r, size_t* at, std::string* line) {
  const size_t end = r.find('\n', *at);
  if (end == std::string::npos) return false;
  *line = r.substr(*at, end - *at);
  *at = end + 1;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return line->find('\r') == std::string::npos && line->find('\0') == std::string::npos;
}

// Field lines up to the empty line, folds joined: false when one is invalid.
bool ReadFields(const std::string& r, size_t* at, std::vector<std::pair<std::string, std::string>>* fields) {
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    if (!NextLine(r, at, &line)) return false;
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      if (lines.empty()) return false;
      lines.back() += " " + line;
    } else {
      lines.push_back(line);
    }
  }
  for (const std::string& l : lines) {
    std::string name, value;
    if (!FieldLine(l, &name, &value)) return false;
    fields->emplace_back(name, value);
  }
  return true;
}

bool SameIgnoringCase(std::string a, std::string b) {
  for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a == b;
}

// Digits of base as a number no larger than 2^62; false past it.
bool Number(const std::string& digits, int base, uint64_t* value) {
  *value = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(std::stoi(std::string(1, c), nullptr, base));
    if (*value > ((uint64_t{1} << 62) - d) / static_cast<uint64_t>(base)) return false;
    *value = *value * static_cast<uint64_t>(base) + d;
  }
  return true;
}

// The body of a whole 2xx response that the server closed after its last
// byte; false for anything else.
bool ReferenceBody(const std::string& r, std::string* body) {
  size_t at = 0;
  std::string line;
  bool http10 = false;
  int code = 0;
  if (!NextLine(r, &at, &line) || !StatusLine(line, &http10, &code)) return false;
  if (code < 200 || code > 299) return false;
  std::vector<std::pair<std::string, std::string>> fields;
  if (!ReadFields(r, &at, &fields)) return false;
  int64_t length = -1;
  bool chunked = false;
  for (const auto& f : fields) {
    if (SameIgnoringCase(f.first, "Content-Length")) {
      uint64_t n = 0;
      size_t end = 0;
      if (!Run(f.second, &end, Digit) || end != f.second.size() || !Number(f.second, 10, &n)) return false;
      if (length >= 0 && static_cast<uint64_t>(length) != n) return false;
      length = static_cast<int64_t>(n);
    } else if (SameIgnoringCase(f.first, "Transfer-Encoding")) {
      if (chunked || http10 || !SameIgnoringCase(f.second, "chunked")) return false;
      chunked = true;
    }
  }
  if (chunked && length >= 0) return false;
  body->clear();
  if (code == 204 || length == 0) return true;
  if (length > 0) {
    if (r.size() - at < static_cast<uint64_t>(length)) return false;
    *body = r.substr(at, static_cast<size_t>(length));
    return true;
  }
  if (!chunked) {
    *body = r.substr(at);
    return true;
  }
  uint64_t total = 0;
  for (;;) {
    uint64_t size = 0;
    std::string digits;
    if (!NextLine(r, &at, &line) || !ChunkLine(line, &digits) || !Number(digits, 16, &size) ||
        size > (uint64_t{1} << 62) - total)
      return false;
    total += size;
    if (size == 0) {
      fields.clear();
      return ReadFields(r, &at, &fields);
    }
    if (r.size() - at < size) return false;
    *body += r.substr(at, static_cast<size_t>(size));
    at += static_cast<size_t>(size);
    if (r.compare(at, 2, "\r\n") == 0) {
      at += 2;
    } else if (r.compare(at, 1, "\n") == 0) {
      at += 1;
    } else {
      return false;
    }
  }
}

// --- valid responses at random ---

class ResponseMaker {
 public:
  explicit ResponseMaker(uint32_t seed) : random_(seed) {}

  int Below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
  std::string LineEnd() { return Below(4) == 0 ? "\n" : "\r\n"; }
  std::string Token() {
    std::string t;
    for (int i = 1 + Below(8); i > 0; --i) t += kTokenChars[Below(sizeof kTokenChars - 1)];
    return t;
  }
  std::string Blanks() { return std::string(static_cast<size_t>(Below(3) == 0 ? Below(3) : 0), Below(2) ? ' ' : '\t'); }
  // Printable text with inner blanks, as field values are.
  std::string Value() {
    std::string v;
    for (int i = Below(12); i > 0; --i) v += static_cast<char>(Below(6) == 0 ? ' ' : 0x21 + Below(94));
    return v.empty() || v.back() == ' ' ? v + "x" : v;
  }
  std::string Field() {
    std::string f = Token() + ":" + Blanks() + Value() + Blanks() + LineEnd();
    if (Below(8) == 0) f += (Below(2) ? " " : "\t") + Value() + LineEnd();  // a folded line
    return f;
  }
  std::string Extensions() {
    std::string e;
    for (int i = Below(4) == 0 ? 1 + Below(2) : 0; i > 0; --i) {
      e += Blanks() + ";" + Blanks() + Token();
      if (Below(2)) e += Blanks() + "=" + Blanks() + (Below(2) ? Token() : "\"a \\\"q\\\" b\"");
    }
    return e;
  }

  // A valid response, and the body it carries.
  std::string Make(std::string* body) {
    body->clear();
    for (int i = Below(3) == 0 ? 0 : Below(300); i > 0; --i) *body += static_cast<char>(Below(256));
    const int framing = Below(3);  // 0 a length, 1 chunks, 2 up to the close
    std::string r = std::string(framing == 1 || Below(2) ? "HTTP/1.1 " : "HTTP/1.0 ") +
                    (Below(2) ? "200 OK" : Below(2) ? "206" : "203 Non-Authoritative Information") + LineEnd();
    for (int i = Below(4); i > 0; --i) r += Field();
    if (framing == 0) {
      r += "Content-Length:" + Blanks() + std::to_string(body->size()) + Blanks() + LineEnd();
      for (int i = Below(3); i > 0; --i) r += Field();
      return r + LineEnd() + *body;
    }
    if (framing == 2) return r + LineEnd() + *body;
    r += "Transfer-Encoding: " + std::string(Below(2) ? "chunked" : "Chunked") + LineEnd() + LineEnd();
    for (size_t at = 0; at < body->size();) {
      const size_t n = std::min(body->size() - at, static_cast<size_t>(1 + Below(90)));
      char size[20];
      std::snprintf(size, sizeof size, Below(2) ? "%zx" : "%zX", n);
      r += std::string(static_cast<size_t>(Below(3) == 0), '0') + size + Extensions() + LineEnd();
      r += body->substr(at, n) + LineEnd();
      at += n;
    }
    r += std::string(static_cast<size_t>(Below(2)), '0') + "0" + Extensions() + LineEnd();
    for (int i = Below(3) == 0 ? 1 + Below(2) : 0; i > 0; --i) r += Field();
    return r + LineEnd();
  }

  // One byte of r changed, added or dropped, most often where framing lives.
  std::string Mutate(std::string r) {
    static const char interesting[] = "\r\n \t:;=\"\\0aF9-+,\x7F";
    const size_t at = static_cast<size_t>(Below(static_cast<int>(r.size())));
    const char byte = Below(3) == 0 ? static_cast<char>(Below(256)) : interesting[Below(sizeof interesting - 1)];
    switch (Below(3)) {
      case 0:
        r[at] = byte;
        break;
      case 1:
        r.insert(r.begin() + static_cast<std::ptrdiff_t>(at), byte);
        break;
      default:
        r.erase(at, 1);
        break;
    }
    return r;
  }

  uint32_t Next() { return random_(); }

 private:
  std::mt19937 random_;
};

// --- the reader under test ---

// The reader's verdict on r cut into pieces at random, and the body it wrote
// to pipe (write end, read end; the pipe holds far more than a body here).
bool ReaderBody(const std::string& r, const int pipe[2], uint32_t cutSeed, std::string* body) {
  HttpResponseSink sink(pipe[1], nullptr, 0);
  HttpResponseSink::Result result = HttpResponseSink::kMore;
  std::minstd_rand cuts(cutSeed);
  for (size_t at = 0; at < r.size() && result == HttpResponseSink::kMore;) {
    const size_t n = std::min(r.size() - at, static_cast<size_t>(1 + cuts() % 64));
    result = sink.Take(reinterpret_cast<const uint8_t*>(r.data()) + at, n);
    at += n;
  }
  if (result == HttpResponseSink::kMore) result = sink.Finish();
  body->clear();
  char bytes[4096];
  for (ssize_t n; (n = read(pipe[0], bytes, sizeof bytes)) > 0;) body->append(bytes, static_cast<size_t>(n));
  return result == HttpResponseSink::kDone;
}

TEST(HttpResponseDifferentialTest, ValidResponsesArriveWholeAndChangedOnesOnlyWhenStillValid) {
  int pipe[2];
  ASSERT_EQ(pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0);
  ResponseMaker maker(55);
  int valid = 0, mutated = 0, mutatedValid = 0, storedInvalid = 0, refusedValid = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string body, got, expected;
    const std::string response = maker.Make(&body);
    ASSERT_TRUE(ReferenceBody(response, &expected)) << "the maker made an invalid response:\n" << response;
    ASSERT_EQ(expected, body);
    EXPECT_TRUE(ReaderBody(response, pipe, maker.Next(), &got)) << response;
    EXPECT_EQ(got, body) << response;
    ++valid;

    const std::string changed = maker.Mutate(response);
    const bool referenceTakes = ReferenceBody(changed, &expected);
    const bool readerTakes = ReaderBody(changed, pipe, maker.Next(), &got);
    ++mutated;
    mutatedValid += referenceTakes;
    if (readerTakes && (!referenceTakes || got != expected)) {
      ++storedInvalid;
      ADD_FAILURE() << "stored with success:\n" << changed;
    }
    if (referenceTakes && !readerTakes) ++refusedValid;
  }
  EXPECT_EQ(refusedValid, 0) << "valid changed responses refused";
  close(pipe[0]);
  close(pipe[1]);
  std::printf("%d valid responses byte-exact; %d changed ones, %d of them still valid; %d stored though invalid\n",
              valid, mutated, mutatedValid, storedInvalid);
}

}  // namespace
