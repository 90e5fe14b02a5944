// INI parsing and writing, and the runtime's own document with its write-back.
// Files come through the media resolver; write-back replaces the file safely.
#include "runtime/files/ini_documents.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/files/error_log.h"
#include "runtime/files/file_paths.h"
#include "runtime/files/media_archive.h"
#include "runtime/files/memory_names.h"
#include "runtime/platform/paths.h"
#include "runtime/values/error_state.h"

namespace {

// A line holds at most this many characters; the rest is read as the next line.
constexpr uint32_t kIniLineLimit = 1024;

IniDocument* builtDocument = nullptr;

bool IsSpacing(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool EndsName(uint8_t c) { return IsSpacing(c) || c == '='; }

bool EqualNoCase(const RtString& a, const RtString& b) {
  if (a.length != b.length) return false;
  for (uint32_t i = 0; i < a.length; ++i) {
    if (FoldAsciiCase(static_cast<unsigned char>(a.data[i])) !=
        FoldAsciiCase(static_cast<unsigned char>(b.data[i]))) {
      return false;
    }
  }
  return true;
}

RtString TextOf(const uint8_t* bytes, uint32_t begin, uint32_t end) {
  RtString text;
  text.Append(reinterpret_cast<const char*>(bytes) + begin, end - begin);
  return text;
}

template <typename T>
void RemoveByMovingLast(std::vector<T>& items, size_t index) {
  if (index + 1 != items.size()) items[index] = std::move(items.back());
  items.pop_back();
}

// Parses one line (without its line end) into the working section; a header
// first stores the working section when it received entries.
void ParseLine(const uint8_t* s, uint32_t n, IniSection& working, std::vector<IniSection>& sections) {
  // The line is a C text: it ends at a NUL.
  if (const void* nul = std::memchr(s, '\0', n)) n = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - s);
  uint32_t i = 0;
  while (i < n && IsSpacing(s[i])) ++i;
  if (i == n || s[i] == ';') return;
  if (s[i] == '[') {
    ++i;
    while (i < n && IsSpacing(s[i])) ++i;
    uint32_t start = i;
    while (i < n && !EndsName(s[i])) ++i;
    uint32_t end = i;
    if (end > start && s[end - 1] == ']') --end;
    if (end == start) return;
    if (!working.entries.empty()) {
      sections.push_back(std::move(working));
      working.entries.clear();
    }
    working.name = TextOf(s, start, end);
    return;
  }
  uint32_t keyStart = i;
  while (i < n && !EndsName(s[i])) ++i;
  uint32_t keyEnd = i;
  if (i == n) return;
  if (s[i] != '=') {
    while (i < n && IsSpacing(s[i])) ++i;
    if (i == n || s[i] != '=') return;
  }
  ++i;
  while (i < n && IsSpacing(s[i])) ++i;
  uint32_t valueEnd = n;
  while (valueEnd > i && s[valueEnd - 1] < 0x20) --valueEnd;
  // An entry needs a value: a line whose value is all control characters is
  // as empty as one with nothing after '=' (it would be written back as "b=").
  if (valueEnd == i) return;
  working.entries.push_back(IniEntry{TextOf(s, keyStart, keyEnd), TextOf(s, i, valueEnd)});
}

void Parse(const uint8_t* data, uint32_t size, std::vector<IniSection>& sections) {
  IniSection working;
  uint32_t position = 0;
  while (position < size) {
    const uint8_t* start = data + position;
    uint32_t limit = std::min(size - position, kIniLineLimit);
    const void* lf = std::memchr(start, '\n', limit);
    uint32_t length = lf ? static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - start) : limit;
    position += lf ? length + 1 : length;
    if (lf && length > 0 && start[length - 1] == '\r') --length;
    ParseLine(start, length, working, sections);
  }
  if (!working.entries.empty()) sections.push_back(std::move(working));
}

// What one "[name]" header or "key=value" line carries back unchanged through
// ParseLine: no line end or NUL anywhere, no blank or '=' in a name or key, no
// key that reads as a comment or a header, no value that starts with a blank or
// ends in a control character (both are trimmed), within the line limit. An
// empty key or value is a removal and has no line of its own.
bool HasNoneOf(const RtString& text, const char* bytes) {
  for (uint32_t i = 0; i < text.length; ++i)
    for (const char* b = bytes; *b; ++b)
      if (text.data[i] == *b) return false;
  return text.length == 0 || std::memchr(text.data, '\0', text.length) == nullptr;
}

constexpr char kNameBreakers[] = " \t\r\n=";

bool SectionFitsOneLine(const RtString& section) {
  return HasNoneOf(section, kNameBreakers) && section.length + 2 <= kIniLineLimit;
}

bool KeyFitsOneLine(const RtString& key) {
  if (key.IsEmpty()) return true;
  return HasNoneOf(key, kNameBreakers) && key.data[0] != ';' && key.data[0] != '[' &&
         key.length + 1 <= kIniLineLimit;
}

bool EntryFitsOneLine(const RtString& key, const RtString& value) {
  if (value.IsEmpty()) return true;
  if (!HasNoneOf(value, "\n")) return false;
  if (IsSpacing(static_cast<uint8_t>(value.data[0])) ||
      static_cast<uint8_t>(value.data[value.length - 1]) < 0x20) {
    return false;
  }
  return uint64_t{key.length} + 1 + value.length <= kIniLineLimit;
}

// Only the runtime's own document is ever written back. A file that cannot be
// replaced keeps its old contents; the values put since are lost, which the
// error state (as for any file that cannot be written) and the log say.
void WriteBack(const IniDocument& document) {
  if (!document.dirty || document.fileName.IsEmpty()) return;
  if (IsMemoryName(document.fileName.c_str())) return;
  std::string path;
  bool written = false;
  if (!document.keepFileOnDisk && LocatePath(document.fileName.c_str(), &path)) {
    std::string text = document.Text();
    written = ReplaceFileContents(path, text.data(), text.size());
  }
  if (written) return;
  SetErrorCode(kErrorNoSuchFile);
  AppendErrorLog(("INI file not written, what was put in it is lost: " + std::string(document.fileName.c_str()) +
                  "\n").c_str());
}

}  // namespace

// --- the document ---

void IniDocument::Clear() {
  sections.clear();
  fileName = "";
  dirty = 0;
  keepFileOnDisk = false;
}

void IniDocument::Load(const RtString& name) {
  Clear();
  char resolved[kMediaNameCapacity];
  if (ResolveMediaFile(MainMediaArchive, name.c_str(), resolved, true)) {
    fileName = resolved;
  } else {
    fileName = platform::NormalizeSeparators(name.c_str()).c_str();
  }
  if (fileName.IsEmpty()) return;
  if (IsMemoryName(fileName.c_str())) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (LookupMemoryBlock(fileName, &data, &size)) Parse(data, size, sections);
    return;
  }
  FileBytes bytes;
  if (LoadWholeFile(fileName.c_str(), &bytes)) {
    Parse(bytes.data.get(), bytes.size, sections);
  } else {
    keepFileOnDisk = LocatedNameExists(fileName.c_str());
  }
}

RtString IniDocument::Get(const RtString& section, const RtString& key,
                          const RtString& defaultValue) const {
  for (const IniSection& s : sections) {
    if (!EqualNoCase(s.name, section)) continue;
    for (const IniEntry& entry : s.entries)
      if (EqualNoCase(entry.key, key)) return entry.value;
    break;  // only the first section of that name counts
  }
  return defaultValue;
}

void IniDocument::Put(const RtString& section, const RtString& key, const RtString& value) {
  // Whatever is empty, nothing is stored that the file would give back
  // otherwise: a section appended here is written as a header even when it
  // never gets an entry.
  if (!SectionFitsOneLine(section) || !KeyFitsOneLine(key) || !EntryFitsOneLine(key, value)) {
    SetErrorCode(kErrorOutOfBounds);
    return;
  }
  auto found = std::find_if(sections.begin(), sections.end(),
                            [&](const IniSection& s) { return EqualNoCase(s.name, section); });
  if (key.IsEmpty()) {
    if (found == sections.end()) return;
    RemoveByMovingLast(sections, static_cast<size_t>(found - sections.begin()));
    dirty = 1;
    return;
  }
  if (found == sections.end()) {
    sections.push_back(IniSection{section, {}});
    found = sections.end() - 1;
  }
  std::vector<IniEntry>& entries = found->entries;
  auto entry = std::find_if(entries.begin(), entries.end(),
                            [&](const IniEntry& e) { return EqualNoCase(e.key, key); });
  if (entry != entries.end()) {
    if (value.IsEmpty()) {
      RemoveByMovingLast(entries, static_cast<size_t>(entry - entries.begin()));
    } else {
      entry->value = value;
    }
    dirty = 1;
  } else if (!value.IsEmpty()) {
    entries.push_back(IniEntry{key, value});
    dirty = 1;
  }
}

std::string IniDocument::Text() const {
  std::string text;
  // Entries of the unnamed section read back as such only in front of the
  // first header (its "[]" line is skipped when read).
  std::vector<const IniSection*> order;
  for (const IniSection& s : sections)
    if (s.name.IsEmpty()) order.push_back(&s);
  for (const IniSection& s : sections)
    if (!s.name.IsEmpty()) order.push_back(&s);
  for (const IniSection* each : order) {
    const IniSection& s = *each;
    text += '[';
    text.append(s.name.data, s.name.length);
    text += "]\r\n";
    for (const IniEntry& entry : s.entries) {
      text.append(entry.key.data, entry.key.length);
      text += '=';
      text.append(entry.value.data, entry.value.length);
      text += "\r\n";
    }
  }
  return text;
}

// --- the runtime's document ---

IniDocument& GetIniDocument() {
  static IniDocument document;
  if (builtDocument == nullptr) {
    builtDocument = &document;
    std::atexit(SaveIniDocumentAtExit);
  }
  return document;
}

void IniOpen(const RtString& name) {
  IniDocument& document = GetIniDocument();
  WriteBack(document);
  if (name.IsEmpty()) {
    document.Clear();
  } else {
    document.Load(name);
  }
}

RtString IniGet(const RtString& section, const RtString& key, const RtString& defaultValue) {
  return GetIniDocument().Get(section, key, defaultValue);
}

void IniPut(const RtString& section, const RtString& key, const RtString& value) {
  GetIniDocument().Put(section, key, value);
}

void SaveIniDocumentAtExit() {
  if (builtDocument == nullptr) return;
  WriteBack(*builtDocument);
  builtDocument->Clear();
}
