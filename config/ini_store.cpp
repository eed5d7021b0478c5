#include "config/ini_store.h"

#include <algorithm>
#include <cstddef>

#include "system/platform.h"

namespace {

// Blanks and control characters go from the ends of lines, names and
// values, but a NUL stays: taken away, it would make "[Files<NUL>]" the
// section [Files], and a NUL before the end tells a damaged text, which the
// readers pass over whole.
bool IsTrimmed(char16_t c) { return c < 33 && c != u'\0'; }

Text TrimRightBlanks(TextView text) {
  size_t end = text.size();
  while (end > 0 && IsTrimmed(text[end - 1])) --end;
  return Text(text.substr(0, end));
}

Text TrimLeftBlanks(TextView text) {
  size_t start = 0;
  while (start < text.size() && IsTrimmed(text[start])) ++start;
  return Text(text.substr(start));
}

Text TrimBlanks(TextView text) { return TrimLeftBlanks(TrimRightBlanks(text)); }

Text DecodeUtf16(std::string_view bytes, bool big_endian) {
  Text out;
  out.reserve(bytes.size() / 2);
  // An odd last byte cannot form a character and is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto first = static_cast<unsigned char>(bytes[i]);
    auto second = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(big_endian ? char16_t((first << 8) | second) : char16_t((second << 8) | first));
  }
  return out;
}

// The encoding that a file's byte-order mark names, and the mark's length;
// the ANSI code page when the file begins with none.
TextEncoding EncodingByMark(std::string_view bytes, size_t& mark_length) {
  struct Mark {
    std::string_view bytes;
    TextEncoding encoding;
  };
  static constexpr Mark kMarks[] = {{"\xEF\xBB\xBF", TextEncoding::Utf8},
                                    {"\xFF\xFE", TextEncoding::Utf16LE},
                                    {"\xFE\xFF", TextEncoding::Utf16BE}};
  for (const Mark& mark : kMarks) {
    if (bytes.substr(0, mark.bytes.size()) == mark.bytes) {
      mark_length = mark.bytes.size();
      return mark.encoding;
    }
  }
  mark_length = 0;
  return TextEncoding::Ansi;
}

// Calls read(begin, end, next) for every line of `units`, split at CR LF, CR
// or LF: the line is [begin, end), its line end [end, next). A line end at
// the very end is followed by one more, empty, line.
template <typename Unit, typename Read>
void ForEachLine(std::basic_string_view<Unit> units, Read read) {
  for (size_t begin = 0;;) {
    size_t end = begin;
    while (end < units.size() && units[end] != Unit('\r') && units[end] != Unit('\n')) ++end;
    if (end == units.size()) {
      read(begin, end, end);
      return;
    }
    size_t next = end + 1;
    if (units[end] == Unit('\r') && next < units.size() && units[next] == Unit('\n')) ++next;
    read(begin, end, next);
    begin = next;
  }
}

auto KeyNameAt(const IniSection& section) {
  return [&section](uint32_t at) -> TextView { return section.keys[at].name; };
}

}  // namespace

void IniStore::ReadLine(TextView raw, LineSpan span, Reading& reading) {
  const int line_number = ++reading.line_number;
  const Text line = TrimBlanks(raw);
  if (line.empty() || line.front() == u';') return;
  IniSection*& current = reading.current;
  if (line.front() == u'[' && line.back() == u']' && line.size() >= 2) {
    Text name = TrimBlanks(TextView(line).substr(1, line.size() - 2));
    if (const IniSection* earlier = FindSection(name)) {
      current = nullptr;  // a repeated section is ignored up to the next section line
      reading.in_repeated_section = true;
      if (reading.notes)
        reading.notes->push_back(
            {IniReadNote::Kind::RepeatedSection, line_number, name, earlier->line_number});
      return;
    }
    reading.in_repeated_section = false;
    sections_.push_back(IniSection{std::move(name), {}, {}, line_number});
    current = &sections_.back();
    section_index_.Insert(current->name, uint32_t(sections_.size() - 1), SectionNameAt());
    return;
  }
  if (current == nullptr) {
    if (reading.notes)
      reading.notes->push_back({reading.in_repeated_section ? IniReadNote::Kind::InRepeatedSection
                                                            : IniReadNote::Kind::BeforeFirstSection,
                                line_number, line, 0});
    return;
  }
  IniKey key;
  key.line = span;
  key.line_number = line_number;
  size_t equals = line.find(u'=');
  if (equals == Text::npos) {
    key.name = line;
  } else {
    key.name = TrimRightBlanks(TextView(line).substr(0, equals));
    key.value = TrimLeftBlanks(TextView(line).substr(equals + 1));
  }
  current->keys.push_back(std::move(key));
  current->index.Insert(current->keys.back().name, uint32_t(current->keys.size() - 1), KeyNameAt(*current));
}

IniStore IniStore::FromText(TextView text, TextEncoding encoding, IniReadNotes* notes) {
  IniStore store;
  store.encoding_ = encoding;
  Reading reading;
  reading.notes = notes;
  ForEachLine(text, [&](size_t begin, size_t end, size_t next) {
    store.ReadLine(text.substr(begin, end - begin), LineSpan{begin, next}, reading);
  });
  return store;
}

IniStore IniStore::Open(const Text& path, bool* readable, IniReadNotes* notes) {
  std::optional<std::string> bytes = Sys().ReadWholeFile(path);
  if (readable) *readable = bytes.has_value();
  if (!bytes) return IniStore();
  return FromWholeFile(*bytes, notes);
}

IniStore IniStore::FromWholeFile(const std::string& bytes, IniReadNotes* notes) {
  size_t mark = 0;
  const TextEncoding encoding = EncodingByMark(bytes, mark);
  const std::string_view body = std::string_view(bytes).substr(mark);
  switch (encoding) {
    case TextEncoding::Utf8:
      return FromText(Utf8ToText(body), encoding, notes);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
      if (notes && body.size() % 2 != 0) notes->push_back({IniReadNote::Kind::OddByteCount, 0, {}, 0});
      return FromText(DecodeUtf16(body, encoding == TextEncoding::Utf16BE), encoding, notes);
    case TextEncoding::Ansi:
      break;
  }
  return FromText(Sys().Decode(bytes, Sys().AnsiCodePage()), encoding, notes);
}

IniStore IniStore::FromFileBytes(std::string_view bytes) {
  IniStore store;
  size_t mark = 0;
  store.encoding_ = EncodingByMark(bytes, mark);
  const std::string_view body = bytes.substr(mark);
  Reading reading;
  if (store.encoding_ == TextEncoding::Utf16LE || store.encoding_ == TextEncoding::Utf16BE) {
    const Text text = DecodeUtf16(body, store.encoding_ == TextEncoding::Utf16BE);
    const TextView units = text;
    ForEachLine(units, [&](size_t begin, size_t end, size_t next) {
      store.ReadLine(units.substr(begin, end - begin), LineSpan{mark + 2 * begin, mark + 2 * next}, reading);
    });
    return store;
  }
  ForEachLine(body, [&](size_t begin, size_t end, size_t next) {
    const std::string_view line = body.substr(begin, end - begin);
    const Text text = store.encoding_ == TextEncoding::Utf8
                          ? Utf8ToText(line)
                          : Sys().Decode(std::string(line), Sys().AnsiCodePage());
    store.ReadLine(text, LineSpan{mark + begin, mark + next}, reading);
  });
  return store;
}

const IniSection* IniStore::FindSection(TextView section) const {
  std::optional<uint32_t> at = section_index_.Find(section, SectionNameAt());
  return at ? &sections_[*at] : nullptr;
}

const IniKey* IniStore::FindKey(TextView section, TextView key) const {
  const IniSection* found = FindSection(section);
  if (!found) return nullptr;
  std::optional<uint32_t> at = found->index.Find(key, KeyNameAt(*found));
  return at ? &found->keys[*at] : nullptr;
}

Text IniStore::ReadString(TextView section, TextView key, TextView default_value) const {
  const IniKey* found = FindKey(section, key);
  // A value that holds a NUL is passed over: Windows would read only the
  // part before it.
  if (!found || !found->value || HoldsNul(*found->value)) return Text(default_value);
  return *found->value;
}

int32_t IniStore::ReadInteger(TextView section, TextView key, int32_t default_value) const {
  const IniKey* found = FindKey(section, key);
  if (!found || !found->value) return default_value;
  return ParseWholeNumber(*found->value).value_or(default_value);
}

bool IniStore::ReadBool(TextView section, TextView key, bool default_value) const {
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

std::vector<Text> IniStore::ReadSection(TextView section) const {
  std::vector<Text> names;
  if (const IniSection* found = FindSection(section)) {
    names.reserve(found->keys.size());
    for (const IniKey& key : found->keys) names.push_back(key.name);
  }
  return names;
}

bool IniStore::SectionExists(TextView section) const { return FindSection(section) != nullptr; }

bool IniStore::ValueExists(TextView section, TextView key) const { return FindKey(section, key) != nullptr; }

int32_t IniStore::ListBound(TextView section) const {
  const IniSection* found = FindSection(section);
  if (!found || found->keys.empty()) return -1;
  std::optional<int32_t> last = ParseWholeNumber(found->keys.back().name);
  return last ? *last : int32_t(found->keys.size()) - 1;
}

Text IniStore::ReadEntry(TextView section, int32_t index) const {
  return ReadString(section, DecimalText(index), u"");
}

std::vector<int32_t> IniStore::ListIndexes(TextView section) const {
  std::vector<int32_t> indexes;
  const IniSection* found = FindSection(section);
  if (!found) return indexes;
  const int32_t bound = ListBound(section);
  for (const IniKey& key : found->keys) {
    const std::optional<int32_t> index = ParseWholeNumber(key.name);
    if (index && *index >= 0 && *index <= bound && DecimalText(*index) == key.name) indexes.push_back(*index);
  }
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}
