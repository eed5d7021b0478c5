// Text helpers shared by every folder. Text is UTF-16 throughout: lengths and
// positions count UTF-16 code units, as the configuration authors expect.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using Text = std::u16string;
using TextView = std::u16string_view;
// A list of text lines (the work list, the leftovers, a script's lines).
using TextList = std::vector<Text>;

// Upper case by ASCII rules only: a..z become A..Z, nothing else changes.
Text AsciiUpper(TextView text);
bool EqualIgnoringAsciiCase(TextView a, TextView b);

// Upper case for names compared "ignoring case": ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters. Used for section and key names.
Text FoldCase(TextView text);
char16_t FoldChar(char16_t c);
bool EqualIgnoringCase(TextView a, TextView b);

bool Contains(TextView text, TextView part);
// True when the text holds a NUL character, where a Windows string ends.
bool HoldsNul(TextView text);
// What the platform throws when a text that holds a NUL would become the
// name or path of a Windows call, which would end it at the NUL and act on
// the part before it: the call never happens.
struct TextHoldsNulError : std::runtime_error {
  TextHoldsNulError() : std::runtime_error("a text that holds a NUL character reached a call of Windows") {}
};
// The text with each NUL written "<NUL>", for words a reader sees.
Text NulShown(TextView text);
bool StartsWith(TextView text, TextView prefix);
bool EndsWith(TextView text, TextView suffix);

// Replaces every occurrence of `pattern` in `text`, compared by ASCII case
// rules, in one pass from left to right: inserted text is not searched again.
Text ReplaceAllIgnoringAsciiCase(TextView text, TextView pattern, TextView with);

// Removes characters whose code is below 33 from both ends.
Text TrimControlAndBlanks(TextView text);

// A whole number: optional leading blanks, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x" or "0x". Nothing may follow.
// Decimal values must fit 32 bits; hexadecimal ones may use all 32 bits and
// are read as the signed value of those bits.
std::optional<int32_t> ParseWholeNumber(TextView text);

Text DecimalText(int64_t value);
// All 64 bits as 16 hexadecimal digits, upper case.
Text HexText(uint64_t value);

Text Utf8ToText(std::string_view utf8);
std::string TextToUtf8(TextView text);

// The file-name part of a path: the text after its last "\" or ":".
Text FileNamePart(TextView path);
// The path with its extension (from the last "." after the last "\" or ":")
// replaced by `extension`, which includes its dot.
Text ChangeExtension(TextView path, TextView extension);
// The folder part of a path, without the trailing "\" unless it is a root.
Text FolderPart(TextView path);

// The lines of a text, as a text list takes them: split at CR LF, a lone CR
// or a lone LF; a line break at the very end starts no further line, and the
// empty text has no lines.
std::vector<Text> SplitLines(TextView text);

// The fields of a list entry: every "*?" in it becomes a line break and the
// result is split into lines, so a "*?" at the very end adds no empty field.
std::vector<Text> SplitEntryFields(TextView entry);
