#include "system/text.h"

#include <limits>

namespace {

char16_t AsciiUpperChar(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// Upper case of one UTF-16 unit for the alphabets a configuration file is
// likely to use for its names. Everything else stays as it is.
}  // namespace

char16_t FoldChar(char16_t c) {
  if (c < 0x80) return AsciiUpperChar(c);
  // Gives the same capital as the Greek small mu: 0x3BC - 0x20 is also 0x39C, so the two compare
  // equal.
  if (c == 0xB5) return 0x39C;                                           // micro sign
  // 0xF7 is the division sign, which sits among the letters but has no capital.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 0x20);  // Latin-1
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A: pairs, with a few odd ones
    if (c == 0x131) return u'I';
    if (c == 0x17F) return u'S';
    // In these two runs the capital has the odd code, so 0x13A folds to 0x139. Elsewhere in the
    // block the capital is even, so 0x101 folds to 0x100.
    bool odd_lower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_lower) return (c % 2 == 0) ? char16_t(c - 1) : c;
    // Must come before the pair rule, which would turn the odd 0x149 into 0x148, an unrelated
    // letter.
    if (c == 0x138 || c == 0x149) return c;
    return (c % 2 == 1) ? char16_t(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 0x20);  // Greek
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 0x20);  // Cyrillic а..я
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);  // Cyrillic ѐ..џ
  if (c >= 0x460 && c <= 0x4FF) {                           // Cyrillic pairs
    // The gap 0x482 to 0x489 holds a sign and combining marks, not letter pairs, so those units
    // stay unchanged.
    bool paired = (c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0);
    if (paired) return (c % 2 == 1) ? char16_t(c - 1) : c;
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 0) ? char16_t(c - 1) : c;
    if (c == 0x4CF) return 0x4C0;
  }
  return c;
}

bool EqualIgnoringCase(TextView a, TextView b) {
  // Unequal lengths can't match, because folding never adds or removes units.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

Text AsciiUpper(TextView text) {
  Text out(text);
  for (auto& c : out) c = AsciiUpperChar(c);
  return out;
}

bool EqualIgnoringAsciiCase(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t index = 0; index < a.size(); ++index)
    if (AsciiUpperChar(a[index]) != AsciiUpperChar(b[index])) return false;
  return true;
}

Text FoldCase(TextView text) {
  Text out(text);
  for (auto& c : out) c = FoldChar(c);
  return out;
}

bool Contains(TextView text, TextView part) { return text.find(part) != TextView::npos; }
bool StartsWith(TextView text, TextView prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(TextView text, TextView suffix) {
  // The size test has to come first: with a longer suffix the subtraction would wrap and substr
  // would throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

Text ReplaceAllIgnoringAsciiCase(TextView text, TextView pattern, TextView with) {
  // An empty pattern is found at every position without moving `from` forward, so the loop would
  // never end.
  if (pattern.empty()) return Text(text);
  // The search runs on upper-case copies, but the pieces are cut from `text`, which keeps its own
  // case. Positions agree because AsciiUpper keeps the length.
  const Text upper_text = AsciiUpper(text);
  const Text upper_pattern = AsciiUpper(pattern);
  Text out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = upper_text.find(upper_pattern); at != Text::npos;
       at = upper_text.find(upper_pattern, from)) {
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + pattern.size();
  }
  out.append(text.substr(from));
  return out;
}

bool HoldsNul(TextView text) { return text.find(u'\0') != TextView::npos; }

Text NulShown(TextView text) {
  Text shown;
  for (char16_t c : text) {
    if (c == u'\0')
      shown += u"<NUL>";
    else
      shown.push_back(c);
  }
  return shown;
}

Text TrimControlAndBlanks(TextView text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] < 33) ++first;
  while (last > first && text[last - 1] < 33) --last;
  return Text(text.substr(first, last - first));
}

std::optional<int32_t> ParseWholeNumber(TextView text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int base = 10;
  if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // Refuses empty text, a lone sign and a bare prefix such as "0x".
  if (i >= text.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int digit = HexDigit(text[i]);
    // HexDigit also accepts letters, so the comparison with `base` is what refuses "1A" as a
    // decimal. Trailing blanks fail here too.
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * uint64_t(base) + uint64_t(digit);
    // Checked after each digit, so `value` is below 2^32 before the next multiplication and the
    // 64-bit sum can't wrap.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  int64_t result;
  if (base == 16) {
    result = int64_t(int32_t(uint32_t(value)));  // all 32 bits, read as signed
  } else {
    result = int64_t(value);
    // The extra 1 admits "-2147483648", whose digits alone exceed the largest int32_t.
    if (result > int64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0)) return std::nullopt;
  }
  if (negative) result = -result;
  // Still needed for hexadecimal: "$80000000" is -2147483648, but "-$80000000" negates it to
  // 2147483648, which doesn't fit. "-0xFFFFFFFF" passes and gives 1.
  if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return int32_t(result);
}

Text DecimalText(int64_t value) {
  std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

Text HexText(uint64_t value) {
  Text text;
  for (int shift = 60; shift >= 0; shift -= 4) text.push_back(u"0123456789ABCDEF"[(value >> shift) & 0xF]);
  return text;
}

Text Utf8ToText(std::string_view utf8) {
  Text out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    uint32_t code = 0xFFFD;
    size_t length = 1;
    if (byte < 0x80) {
      code = byte;
    } else if (byte >= 0xC2 && byte <= 0xF4) {
      length = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3
      // and 4.
      uint32_t value = byte & (0x7Fu >> length);
      bool ok = i + length <= utf8.size();
      for (size_t k = 1; ok && k < length; ++k) {
        auto next = static_cast<unsigned char>(utf8[i + k]);
        ok = (next & 0xC0) == 0x80;
        value = (value << 6) | (next & 0x3Fu);
      }
      // Smallest code that needs each length, indexed by length; lower values are overlong forms
      // and are refused, as are surrogates.
      const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && value >= smallest[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        code = value;
      } else {
        // Steps over the lead byte only, so a valid character after a broken sequence isn't
        // swallowed: E2 82 41 gives U+FFFD twice, then "A".
        length = 1;
      }
    }
    if (code >= 0x10000) {
      // Splits the code into a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D and
      // 0xDE00.
      code -= 0x10000;
      out.push_back(char16_t(0xD800 + (code >> 10)));
      out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(char16_t(code));
    }
    i += length;
  }
  return out;
}

std::string TextToUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // `++i` consumes the low surrogate, so the loop doesn't meet it again as an unpaired one.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00u);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out.push_back(char(code));
    } else if (code < 0x800) {
      out.push_back(char(0xC0 | (code >> 6)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(char(0xE0 | (code >> 12)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (code >> 18)));
      out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

namespace {
size_t NameStart(TextView path) {
  size_t at = path.find_last_of(u"\\:");
  return at == TextView::npos ? 0 : at + 1;
}
}  // namespace

Text FileNamePart(TextView path) { return Text(path.substr(NameStart(path))); }

Text ChangeExtension(TextView path, TextView extension) {
  size_t dot = path.find_last_of(u'.');
  // A dot before the name belongs to a folder: "C:\v1.2\tool" with ".ini" becomes
  // "C:\v1.2\tool.ini".
  size_t base_end = (dot != TextView::npos && dot >= NameStart(path)) ? dot : path.size();
  return Text(path.substr(0, base_end)) + Text(extension);
}

Text FolderPart(TextView path) {
  size_t start = NameStart(path);
  if (start == 0) return Text();
  TextView folder = path.substr(0, start);
  // Keep the backslash of a drive root ("C:\"), drop any other.
  if (folder.size() > 1 && folder.back() == u'\\' && !(folder.size() == 3 && folder[1] == u':'))
    folder.remove_suffix(1);
  return Text(folder);
}

std::vector<Text> SplitLines(TextView text) {
  std::vector<Text> lines;
  size_t start = 0;
  // Testing at the start of a line is what keeps a final break from adding an empty one, while
  // "a\n\nb" still gives "a", "" and "b".
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    lines.emplace_back(text.substr(start, end - start));
    // Past the line break: CR LF, a lone CR or a lone LF.
    if (end < text.size() && text[end] == u'\r') {
      ++end;
      if (end < text.size() && text[end] == u'\n') ++end;
    } else if (end < text.size()) {
      ++end;
    }
    start = end;
  }
  return lines;
}

std::vector<Text> SplitEntryFields(TextView entry) {
  // Line breaks already in the entry separate fields as well, just like "*?".
  return SplitLines(ReplaceAllIgnoringAsciiCase(entry, u"*?", u"\r\n"));
}
