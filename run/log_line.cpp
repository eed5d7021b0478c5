/*
 * Turns an action and its outcome into a line of log text. ResultWords comes first: it words the
 * result and may change a failure into "not there", so callers count the kind it returns. LogLine
 * then stamps the time and passes each field through Field, which keeps a text from adding a
 * column or a line. No state is kept here; the system's error is handed in already read.
 */
#include "run/log_line.h"

namespace {

// Pads 5 to "05"; a longer number is not cut.
Text TwoDigits(uint16_t value) {
  Text digits = DecimalText(value);
  if (value < 10) digits.insert(0, 1, u'0');
  return digits;
}

// A field never holds the tab that separates fields, nor a line break: a
// message's lines are joined with " | ".
std::string Field(TextView text) {
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.remove_suffix(1);
  Text field;
  for (size_t at = 0; at < text.size(); ++at) {
    const char16_t c = text[at];
    if (c == u'\t') {
      field.push_back(u' ');
    } else if (c == u'\0') {
      // Seen, and never a byte that ends the line for a reader.
      field += u"<NUL>";
    } else if (c == u'\r' || c == u'\n') {
      // CR LF counts as one break: "a\r\nb" becomes "a | b", while two line feeds in a row give
      // two separators.
      if (c == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') ++at;
      field += u" | ";
    } else {
      field.push_back(c);
    }
  }
  return TextToUtf8(field);
}

bool SaysMissing(uint32_t code) {
  constexpr uint32_t kFileNotFound = 2;
  constexpr uint32_t kPathNotFound = 3;
  return code == kFileNotFound || code == kPathNotFound;
}

}  // namespace

Text TimeText(const LocalTime& t) {
  // Leading zeros keep the width fixed, 7 as "007". The order of the parts matters too:
  // LogFile::DefaultFile takes the first ten characters as the date.
  Text milliseconds = DecimalText(t.milliseconds);
  while (milliseconds.size() < 3) milliseconds.insert(0, 1, u'0');
  return DecimalText(t.year) + u"-" + TwoDigits(t.month) + u"-" + TwoDigits(t.day) + u" " +
         TwoDigits(t.hour) + u":" + TwoDigits(t.minute) + u":" + TwoDigits(t.second) + u"." + milliseconds;
}

std::string LogLine(const LinePlace& at, TextView action, TextView target, TextView result) {
  const Text line_number = at.line > 0 ? DecimalText(at.line) : Text();
  std::string line = Field(TimeText(Sys().Now()));
  for (TextView field :
       {TextView(at.second_stage ? u"2" : u"1"), at.phase, TextView(line_number), action, target, result}) {
    line += '\t';
    line += Field(field);
  }
  return line + "\r\n";
}

Text FailureWords(const SystemError& error) {
  Text words = u"failed: ";
  words += DecimalText(error.code);
  if (!error.text.empty()) words += u" " + error.text;
  return words;
}

std::pair<LogResult::Kind, Text> ResultWords(const LogResult& result, const SystemError& error) {
  using Kind = LogResult::Kind;
  switch (result.kind) {
    case Kind::Removed:
      return {result.kind, u"done"};
    case Kind::Done:
      return {result.kind, result.words.empty() ? Text(u"done") : u"done: " + result.words};
    case Kind::NotThere:
      return {result.kind, result.words.empty() ? Text(u"not there") : u"not there (" + result.words + u")"};
    case Kind::Failed:
      // Without system_error the step's own words are the reason and `error` is ignored.
      if (!result.system_error) return {result.kind, u"failed: " + result.words};
      // Code 2 or 3 changes the kind only where the step allowed it; otherwise it stays a failure.
      if (result.missing_is_not_there && SaysMissing(error.code)) return {Kind::NotThere, u"not there"};
      {
        // A call that fails without saying why leaves no code. The system's
        // reason is a sentence of its own; the holders of a file follow it.
        Text words = error.code == 0 ? Text(u"failed") : FailureWords(error);
        // Code 5 with "Access is denied." and holder a.exe gives "failed: 5 Access is denied. Held
        // by a.exe"; without a text it gives "failed: 5; held by a.exe".
        if (!result.words.empty())
          words += (EndsWith(words, u".") ? u" Held by " : u"; held by ") + result.words;
        return {result.kind, words};
      }
    case Kind::LeftToScript:
      return {result.kind, u"left to the script that runs after the program has exited" +
                               (result.words.empty() ? Text() : u" " + result.words)};
    case Kind::Ran:
      return {result.kind,
              result.words == u"-1" ? Text(u"ran, no exit code") : u"ran, exit code " + result.words};
    case Kind::Started:
      return {result.kind, u"started"};
    case Kind::HandedToShell:
      return {result.kind, u"handed to the shell"};
    case Kind::PassedOver:
    case Kind::Protected:
    case Kind::Answered:
    case Kind::Plain:
      break;
  }
  // These kinds arrive with their words complete.
  return {result.kind, result.words};
}
