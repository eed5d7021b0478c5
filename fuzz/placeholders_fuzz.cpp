// Placeholder expansion of every dialog text, against a model written from
// the rules: the tests look at the input, the replacements work on the
// result one after the other, each in one pass from left to right.
//
// Input: the exit code text, NUL, the name and version, NUL, the name, NUL,
// the text.
#include "fuzz/fuzz_support.h"
#include "run/placeholders.h"

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool SameIgnoringAsciiCase(TextView text, size_t at, TextView pattern) {
  if (text.size() - at < pattern.size()) return false;
  for (size_t index = 0; index < pattern.size(); ++index)
    if (Upper(text[at + index]) != Upper(pattern[index])) return false;
  return true;
}

Text ReplaceEvery(TextView text, TextView pattern, TextView with) {
  Text out;
  for (size_t at = 0; at < text.size();) {
    if (SameIgnoringAsciiCase(text, at, pattern)) {
      out += with;
      at += pattern.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

bool HoldsIgnoringAsciiCase(TextView text, TextView pattern) {
  for (size_t at = 0; at < text.size(); ++at)
    if (SameIgnoringAsciiCase(text, at, pattern)) return true;
  return false;
}

Text Model(const Text& text, const Text& exit_code, const Text& name_version, const Text& name) {
  Text result = text;
  if (Contains(text, u"<")) {
    if (HoldsIgnoringAsciiCase(text, u"<ExitCode>")) result = ReplaceEvery(result, u"<ExitCode>", exit_code);
    if (Contains(text, u"<AppNameVersion>")) result = ReplaceEvery(result, u"<AppNameVersion>", name_version);
    if (Contains(text, u"<AppName>")) result = ReplaceEvery(result, u"<AppName>", name);
  }
  if (Contains(text, u"%")) {
    if (HoldsIgnoringAsciiCase(text, u"%s")) result = ReplaceEvery(result, u"%s", name_version);
    if (HoldsIgnoringAsciiCase(text, u"%n")) result = ReplaceEvery(result, u"%n", u"\r\n");
  }
  return result;
}

// A value as the configuration file can hold it: one line, without blanks
// at its ends.
Text OneLine(const Text& text) { return TrimControlAndBlanks(text.substr(0, text.find_first_of(u"\r\n"))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  ResetRunState();
  State().ExitCodeText = input.Field();
  State().AppNameVersion = input.Field();
  const Text name = OneLine(input.Field());
  const Text text = input.Field();
  UseConfig(u"[General]\nAppName=" + name + u"\n");

  const Text expanded = ExpandPlaceholders(text);
  Require(expanded == Model(text, State().ExitCodeText, State().AppNameVersion,
                            Config().ReadString(u"General", u"AppName", u"")),
          "the placeholders are replaced by the rules", text + u" -> " + expanded);
  if (!Contains(text, u"<") && !Contains(text, u"%"))
    Require(expanded == text, "a plain text is unchanged", text);
  Require(ExpandPlaceholders(text) == expanded, "the result does not depend on an earlier call", text);
  return 0;
}
