#include "tools/uninstcheck/text_checks.h"

#include <algorithm>

#include "config/settings.h"
#include "run/placeholders.h"

namespace {

// The placeholders whose case decides whether they are replaced.
constexpr TextView kExactCasePlaceholders[] = {u"<AppNameVersion>", u"<AppName>"};
constexpr TextView kAllPlaceholders[] = {u"<ExitCode>", u"<AppNameVersion>", u"<AppName>"};

// Every occurrence of `placeholder` in `text` in any ASCII case, as written.
std::vector<Text> Occurrences(TextView text, TextView placeholder) {
  std::vector<Text> found;
  const Text upper = AsciiUpper(text);
  const Text wanted = AsciiUpper(placeholder);
  for (size_t at = upper.find(wanted); at != Text::npos; at = upper.find(wanted, at + wanted.size()))
    found.emplace_back(text.substr(at, placeholder.size()));
  return found;
}

bool IsNameCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

// "%s" or "%n" that stands on its own, not the start of a name such as
// %SystemRoot%.
bool HasPercentPlaceholder(TextView text, Text& which) {
  for (size_t at = text.find(u'%'); at != TextView::npos && at + 1 < text.size();
       at = text.find(u'%', at + 1)) {
    const char16_t letter = AsciiUpper(text.substr(at + 1, 1))[0];
    if (letter != u'S' && letter != u'N') continue;
    if (at + 2 < text.size() && IsNameCharacter(text[at + 2])) continue;
    which = Text(text.substr(at, 2));
    return true;
  }
  return false;
}

bool IsPlaceholder(TextView text) {
  for (TextView placeholder : kAllPlaceholders)
    if (EqualIgnoringAsciiCase(text, placeholder)) return true;
  return false;
}

struct PlaceholderLike {
  size_t at;
  TextView text;
};

// What an author may have meant as a placeholder in a path: "<...>", which
// no file name holds, and "%...%" at its start, a variable the program does
// not expand. Neither holds "\" or "/".
std::vector<PlaceholderLike> PlaceholdersLike(TextView path) {
  std::vector<PlaceholderLike> found;
  const auto add_up_to = [&](size_t at, size_t end, char16_t closing) {
    if (end != TextView::npos && path[end] == closing && end > at + 1)
      found.push_back({at, path.substr(at, end - at + 1)});
  };
  if (StartsWith(path, u"%")) add_up_to(0, path.find_first_of(u"%\\/", 1), u'%');
  for (size_t at = path.find(u'<'); at != TextView::npos; at = path.find(u'<', at + 1))
    add_up_to(at, path.find_first_of(u"<>\\/", at + 1), u'>');
  return found;
}

// The long-path prefixes hold a "?" that is no wildcard.
void CheckWildcards(CheckContext& context, int line, TextView path) {
  TextView rest = path;
  if (StartsWith(rest, u"\\\\?\\") || StartsWith(rest, u"\\??\\")) rest.remove_prefix(4);
  const size_t wildcard = rest.find_first_of(u"*?");
  if (wildcard != TextView::npos)
    context.Add(line, FindingCode::PathWildcard, {Text(path), Text(1, rest[wildcard])});
}

}  // namespace

void CheckExpandedText(CheckContext& context, int line, TextView text) {
  if (!Contains(text, u"<")) return;
  // What the program's own expansion leaves is what it does not replace.
  const Text expanded = ExpandPlaceholders(text);
  for (TextView placeholder : kExactCasePlaceholders)
    for (const Text& left : Occurrences(expanded, placeholder))
      context.Add(line, FindingCode::PlaceholderCase, {left, Text(placeholder)});
}

void CheckMessageFitsTheScreen(CheckContext& context, int line, const Text& what, TextView text) {
  // A message box as Windows lays one out: when its text does not fit, it is
  // made wider, at most 7/8 of the work area, which on a 1024-pixel screen
  // leaves about 116 characters a line of the system's 9-point font beside
  // the icon; 15 pixels a line, and about 120 for the title, margins and
  // buttons, of the 728 pixels above the taskbar leave 40 lines.
  constexpr size_t kCharactersALine = 116;
  constexpr size_t kLinesOnTheScreen = 40;
  const Text shown = ExpandPlaceholders(text);
  size_t lines = 0;
  for (const Text& paragraph : SplitLines(shown))
    lines += std::max<size_t>(1, (paragraph.size() + kCharactersALine - 1) / kCharactersALine);
  if (lines > kLinesOnTheScreen)
    context.Add(line, FindingCode::MessageTooLong,
                {what, DecimalText(int64_t(lines)), DecimalText(int64_t(kCharactersALine)),
                 DecimalText(int64_t(kLinesOnTheScreen))});
}

void CheckCmdPlaceholders(CheckContext& context, int line, TextView command) {
  // Replaced as the program's expansion replaces them.
  const Text app_name = ReadText(GeneralSetting::AppName);
  const bool has_angle = Contains(command, u"<");
  const struct {
    TextView placeholder;
    bool used;
    const Text& value;
  } placeholders[] = {
      {u"<AppNameVersion>", has_angle && Contains(command, u"<AppNameVersion>"), State().AppNameVersion},
      {u"<AppName>", has_angle && Contains(command, u"<AppName>"), app_name},
      {u"%s", Contains(AsciiUpper(command), u"%S"), State().AppNameVersion},
  };
  for (const auto& p : placeholders) {
    if (!p.used) continue;
    Text listed;
    for (char16_t c : TextView(u"&|<>^%\"")) {
      if (p.value.find(c) == Text::npos) continue;
      if (!listed.empty()) listed += u" ";
      listed.push_back(c);
    }
    if (!listed.empty())
      context.Add(line, FindingCode::PlaceholderCmdCharacters, {Text(p.placeholder), listed});
  }
}

void CheckTextUsedAsWritten(CheckContext& context, int line, TextView text) {
  if (!Contains(text, u"<")) return;
  for (TextView placeholder : kAllPlaceholders)
    for (const Text& found : Occurrences(text, placeholder))
      context.Add(line, FindingCode::PlaceholderNotExpanded, {found});
}

void CheckPathUsedAsWritten(CheckContext& context, int line, TextView path) {
  CheckTextUsedAsWritten(context, line, path);
  bool starts_with_one = false;
  for (const PlaceholderLike& like : PlaceholdersLike(path)) {
    starts_with_one = starts_with_one || like.at == 0;
    if (!IsPlaceholder(like.text)) context.Add(line, FindingCode::PlaceholderInPath, {Text(like.text)});
  }
  if (!starts_with_one) CheckFullPath(context, line, path);
  CheckWildcards(context, line, path);
}

void CheckParametersAsWritten(CheckContext& context, int line, TextView parameters) {
  Text which;
  if (HasPercentPlaceholder(parameters, which))
    context.Add(line, FindingCode::PlaceholderInParameters, {which});
}

bool IsFullPath(TextView path) {
  if (StartsWith(path, u"\\\\")) return true;
  return path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/') &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

void CheckFullPath(CheckContext& context, int line, TextView path) {
  if (!path.empty() && !IsFullPath(path)) context.Add(line, FindingCode::RelativePath, {Text(path)});
}
