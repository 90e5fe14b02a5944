// INI documents: sections of key/value entries parsed from a disk file, an
// archive entry or a "mem://" block. The runtime keeps one document of its own
// for the INI commands and writes it back, when changed, on the next IniOpen
// and at process exit; other documents are never written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/commands.h"
#include "runtime/values/rt_string.h"

struct IniEntry {
  RtString key;
  RtString value;
};

struct IniSection {
  RtString name;  // "" for the entries before the first header
  std::vector<IniEntry> entries;
};

class IniDocument {
 public:
  std::vector<IniSection> sections;  // in the order read or added
  RtString fileName;  // resolved name of the bound file ("mem://" for an archive entry), "" when none
  uint8_t dirty = 0;  // 1 after any change through Put
  // Set when the bound file exists but could not be read: writing the document
  // back would replace the file with what little was put.
  bool keepFileOnDisk = false;

  // Replaces the contents by the parsed file; a missing file gives an empty
  // document that stays bound to the name.
  void Load(const RtString& name);
  // The value of the first matching key in the first matching section, both
  // compared ignoring ASCII case; a copy of defaultValue when missing.
  RtString Get(const RtString& section, const RtString& key, const RtString& defaultValue) const;
  // An empty key removes the section; an empty value removes the entry; else
  // the entry is set or appended (a missing section is appended first). A
  // section, key or value that a line of the file cannot carry back unchanged
  // (a line end, a name or key with blanks or '=', a key starting with ';' or
  // '[', a value starting with a blank or ending in a control character, a line
  // over 1024 characters) sets error 9 and changes nothing, whatever is empty.
  void Put(const RtString& section, const RtString& key, const RtString& value);
  // The text as written back: "[name]" then "key=value" lines, each ending "\r\n".
  std::string Text() const;
  // Unbound and empty.
  void Clear();
};

// The runtime's document, built on first use (which registers SaveIniDocumentAtExit).
IniDocument& GetIniDocument();
// Writes the runtime's document back when changed, then unbinds and empties it.
void SaveIniDocumentAtExit();
