// The INI store reading a file's bytes in every encoding: byte-order marks,
// and without one the system's ANSI code page (1252, 1251, 932, 65001, 437).
// Whatever the bytes, the store holds only trimmed one-line names and
// values, finds every key it lists as the reading rules say, reads numbered
// lists by their last key, and sees the same keys whether it reads the file
// whole (the configuration) or line by line in bytes (another program's INI
// file, whose lines are cut out).
//
// Input: a byte that picks the ANSI code page, then the file.
#include <algorithm>

#include "config/ini_store.h"
#include "fuzz/fuzz_support.h"

namespace {

// Blanks and control characters go from the ends; a NUL stays, so that a
// damaged name or value is never read as another one.
bool Kept(char16_t c) { return c >= 33 || c == u'\0'; }
bool Trimmed(TextView text) { return text.empty() || (Kept(text.front()) && Kept(text.back())); }

bool OneLine(TextView text) { return text.find_first_of(u"\r\n") == TextView::npos; }

void CheckSection(const IniStore& store, const IniSection& section) {
  Require(Trimmed(section.name) && OneLine(section.name), "a section name is one trimmed line", section.name);
  for (size_t index = 0; index < section.keys.size(); ++index) {
    const IniKey& key = section.keys[index];
    Require(Trimmed(key.name) && OneLine(key.name) && !Contains(key.name, u"="),
            "a key name is one trimmed line without \"=\"", key.name);
    Require(!StartsWith(key.name, u";"), "a comment is no key", key.name);
    if (key.value)
      Require(Trimmed(*key.value) && OneLine(*key.value), "a value is one trimmed line", *key.value);

    // Reads give the first occurrence of the name.
    const IniKey* found = store.FindKey(section.name, key.name);
    Require(found != nullptr && store.ValueExists(section.name, key.name), "a listed key is found", key.name);
    const auto first = std::find_if(section.keys.begin(), section.keys.end(), [&](const IniKey& other) {
      return EqualIgnoringCase(other.name, key.name);
    });
    Require(found == &*first, "the first occurrence is read", key.name);
    const bool missing = !first->value || HoldsNul(*first->value);
    Require(store.ReadString(section.name, key.name, u"\u0001") == (missing ? u"\u0001" : *first->value),
            "a key without \"=\", or a value with a NUL, reads as missing", key.name);
  }

  // A numbered list is bounded by its last key.
  const int32_t bound = store.ListBound(section.name);
  if (section.keys.empty()) {
    Require(bound == -1, "an empty section is an empty list", section.name);
    return;
  }
  const std::optional<int32_t> number = ParseWholeNumber(section.keys.back().name);
  Require(bound == number.value_or(int32_t(section.keys.size()) - 1), "the last key decides the bound",
          section.name);
  for (int32_t index = 0; index <= std::min(bound, 40); ++index)
    Require(store.ReadEntry(section.name, index) == store.ReadString(section.name, DecimalText(index), u""),
            "entry i is the key \"i\"", section.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  // Only read from: one machine serves every input.
  static FreshMachine machine;
  machine.sim.code_page = input.Pick<uint32_t>({1252, 1251, 932, 65001, 437});
  const std::string bytes(input.Rest());
  const Text path = u"C:\\Apps\\Tool\\Uninstall.ini";
  machine.sim.AddFile(path, bytes);

  bool readable = false;
  const IniStore store = IniStore::Open(path, &readable);
  Require(readable, "an existing file is read", path);
  for (size_t index = 0; index < store.Sections().size(); ++index) {
    const IniSection& section = store.Sections()[index];
    CheckSection(store, section);
    for (size_t earlier = 0; earlier < index; ++earlier)
      Require(!EqualIgnoringCase(store.Sections()[earlier].name, section.name), "a section is kept once",
              section.name);
    Require(store.SectionExists(section.name), "a listed section exists", section.name);
  }

  // The same keys, read line by line from the bytes. A Shift-JIS lead byte
  // before a line end stands for a character of its own either way, which
  // the simulated machine decodes differently in the two cases: there only
  // the lengths are compared.
  const bool same_text = machine.sim.code_page != 932;
  const auto same = [same_text](const Text& a, const Text& b) {
    return same_text ? a == b : a.size() == b.size();
  };
  const IniStore by_lines = IniStore::FromFileBytes(bytes);
  Require(by_lines.Encoding() == store.Encoding(), "the same encoding either way", u"");
  Require(by_lines.Sections().size() == store.Sections().size(), "the same sections either way", u"");
  for (size_t index = 0; index < store.Sections().size(); ++index) {
    const IniSection& whole = store.Sections()[index];
    const IniSection& lines = by_lines.Sections()[index];
    Require(same(whole.name, lines.name) && whole.keys.size() == lines.keys.size(),
            "the same section either way", whole.name);
    for (size_t index_in = 0; index_in < whole.keys.size(); ++index_in) {
      const IniKey& a = whole.keys[index_in];
      const IniKey& b = lines.keys[index_in];
      Require(same(a.name, b.name) && a.value.has_value() == b.value.has_value() &&
                  (!a.value || same(*a.value, *b.value)),
              "the same key either way", a.name);
    }
  }
  return 0;
}
