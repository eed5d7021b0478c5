// Text helpers shared by every folder. Text is UTF-16 throughout: lengths and
// positions count UTF-16 code units, as the configuration authors expect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Text = std::u16string;
using TextView = std::u16string_view;

// Upper case by ASCII rules only: a..z become A..Z, nothing else changes.
Text AsciiUpper(TextView text);

// Upper case for names compared "ignoring case": ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters. Used for section and key names.
Text FoldCase(TextView text);
char16_t FoldChar(char16_t c);
bool EqualIgnoringCase(TextView a, TextView b);

bool Contains(TextView text, TextView part);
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

Text Utf8ToText(std::string_view utf8);
std::string TextToUtf8(TextView text);

// The file-name part of a path: the text after its last "\" or ":".
Text FileNamePart(TextView path);
// The path with its extension (from the last "." after the last "\" or ":")
// replaced by `extension`, which includes its dot.
Text ChangeExtension(TextView path, TextView extension);
// The folder part of a path, without the trailing "\" unless it is a root.
Text FolderPart(TextView path);

// The lines of a text list set from `text`: split at CR LF, CR or LF; a line
// break at the very end ends the last line and starts no empty one, so ""
// gives no lines and "a\r\n" one.
std::vector<Text> SplitLines(TextView text);
