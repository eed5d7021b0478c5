// The in-memory INI store: the configuration file, and other INI files that
// the removal edits. Keys keep their file order and the line they came from;
// a key is found in constant time through an index by case-folded name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/name_index.h"
#include "system/text.h"

enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// Where a line lies in what the store was read from: its first position and
// the first position after its line end (the end of the file for a last
// line without one).
struct LineSpan {
  size_t begin = 0;
  size_t next = 0;
  bool operator==(const LineSpan&) const = default;
};

struct IniKey {
  Text name;
  std::optional<Text> value;  // nullopt: the line had no "="
  LineSpan line;              // in text units, or in bytes of the file (FromFileBytes)
  int line_number = 0;        // 1-based
};

struct IniSection {
  Text name;
  std::vector<IniKey> keys;  // every key line, in file order
  NameIndex index;           // the first occurrence of each name
  int line_number = 0;       // of its section line, 1-based
};

// A line that reading leaves out, for the checker of configuration files to
// report. Repeated keys and keys without "=" are kept in the store itself.
struct IniReadNote {
  enum class Kind {
    BeforeFirstSection,  // a line before the first section line
    RepeatedSection,     // a section line whose name was opened before
    InRepeatedSection,   // a line below such a section line
    OddByteCount,        // a UTF-16 file whose last byte is dropped (line 0)
  };
  Kind kind;
  int line_number = 0;
  Text text;                    // the line as trimmed; a repeated section's name
  int earlier_line_number = 0;  // RepeatedSection: where the name was opened first
};
using IniReadNotes = std::vector<IniReadNote>;

class IniStore {
 public:
  // Builds the store from decoded text, by the reading rules of the format.
  // `notes`, when given, receives the lines that reading leaves out.
  static IniStore FromText(TextView text, TextEncoding encoding = TextEncoding::Ansi,
                           IniReadNotes* notes = nullptr);
  // Reads a whole file through the platform; an empty store when the file
  // cannot be read (`readable` tells which).
  static IniStore Open(const Text& path, bool* readable = nullptr, IniReadNotes* notes = nullptr);
  // The same for the bytes of a whole file read already.
  static IniStore FromWholeFile(const std::string& bytes, IniReadNotes* notes = nullptr);
  // Builds the store from a file's bytes, with each key's line given in
  // bytes of the file, so that the line can be cut out of the file as it
  // is: UTF-16 is split into lines by its 2-byte units, UTF-8 and the ANSI
  // code page by bytes, and each line is decoded on its own (neither UTF-8
  // nor any ANSI code page has CR or LF inside a character).
  static IniStore FromFileBytes(std::string_view bytes);

  // A value that holds a NUL reads as missing.
  Text ReadString(TextView section, TextView key, TextView default_value) const;
  // A whole number; the default for a missing key, a key without value, or
  // a value that is no whole number.
  int32_t ReadInteger(TextView section, TextView key, int32_t default_value) const;
  bool ReadBool(TextView section, TextView key, bool default_value) const;
  std::vector<Text> ReadSection(TextView section) const;
  bool SectionExists(TextView section) const;
  bool ValueExists(TextView section, TextView key) const;
  // The first occurrence of a key in the first section of that name, with
  // its line; nullptr when absent.
  const IniKey* FindKey(TextView section, TextView key) const;

  // Numbered lists: the bound N taken from the section's last key, -1 for
  // an empty or missing section; entry i is the value of the key "i".
  int32_t ListBound(TextView section) const;
  Text ReadEntry(TextView section, int32_t index) const;
  // The indexes from 0 to the bound that have a key of their own ("7", not
  // "07" or "+7"), in ascending order, each once. Every other index up to
  // the bound reads as an empty entry.
  std::vector<int32_t> ListIndexes(TextView section) const;

  TextEncoding Encoding() const { return encoding_; }
  const std::vector<IniSection>& Sections() const { return sections_; }

 private:
  // What reading carries from one line to the next.
  struct Reading {
    // The section key lines go to: nullptr before the first section line
    // and in a repeated section.
    IniSection* current = nullptr;
    bool in_repeated_section = false;
    int line_number = 0;  // of the line read last
    IniReadNotes* notes = nullptr;
  };
  // Takes the next line, without its line end, found at `span`.
  void ReadLine(TextView line, LineSpan span, Reading& reading);
  const IniSection* FindSection(TextView section) const;
  auto SectionNameAt() const {
    return [this](uint32_t at) -> TextView { return sections_[at].name; };
  }

  TextEncoding encoding_ = TextEncoding::Ansi;
  std::vector<IniSection> sections_;
  NameIndex section_index_;
};
