#include <cstdint>
#include <string_view>

#include "tools/uninstcheck/output.h"

namespace {

std::string U8(TextView text) { return TextToUtf8(text); }

// Appends every part in turn. (Text built by prepending a literal to a
// temporary trips a false overlap warning of GCC 12 in optimised builds.)
template <typename... Parts>
void Append(std::string& out, const Parts&... parts) {
  (out += ... += parts);
}

// An entry's reading is written whole unless it is very long.
std::string Shortened(TextView text) {
  constexpr size_t kLongest = 1000;
  if (text.size() <= kLongest) return U8(text);
  std::string out = U8(text.substr(0, kLongest));
  Append(out, "... (", std::to_string(text.size()), " characters)");
  return out;
}

// "1 note", "2 notes", "0 notes".
std::string Counted(int count, std::string_view word) {
  std::string out = std::to_string(count);
  Append(out, " ", word, count == 1 ? "" : "s");
  return out;
}

void AppendSettings(const Report& report, std::string& out) {
  out += "Settings in [General], as each part of the program reads them:\n";
  for (const Setting& setting : report.settings) {
    Append(out, "  ", U8(setting.key));
    if (!setting.reader.empty()) Append(out, " (", U8(setting.reader), ")");
    Append(out, ": ", U8(setting.type), ", default ",
           setting.default_value.empty() ? std::string("empty") : U8(setting.default_value), ", ");
    if (!setting.present)
      out += "not set";
    else if (setting.type == u"truth")
      Append(out, "reads ", U8(setting.value));
    else
      Append(out, "\"", U8(setting.value), "\"");
    if (setting.present && setting.line != 0) Append(out, " (line ", std::to_string(setting.line), ")");
    out += "\n";
  }
}

void AppendPhase(const Phase& phase, int number, std::string& out) {
  Append(out, "\n", std::to_string(number), ". ", U8(phase.name), " (", U8(phase.stage), ", ", U8(phase.when),
         ")\n");
  if (!phase.section.empty()) {
    Append(out, "   [", U8(phase.section), "], ", phase.walk == Walk::Upwards ? "upwards" : "downwards");
    if (phase.bound < 0) {
      out += ": no entries\n";
    } else {
      const std::string bound = std::to_string(phase.bound);
      if (phase.walk == Walk::Upwards)
        Append(out, ", indexes 0 to ", bound);
      else
        Append(out, ", indexes ", bound, " down to 0");
      Append(out, ", ", std::to_string(phase.entries.size()), " with an entry\n");
    }
  }
  for (const EntryReport& entry : phase.entries) {
    Append(out, "   ", std::to_string(entry.index), " (line ", std::to_string(entry.line),
           "): ", Shortened(entry.reading), "\n");
    if (!entry.here.empty()) Append(out, "      on this machine: ", U8(entry.here), "\n");
  }
  for (const Text& step : phase.steps) Append(out, "   ", U8(step), "\n");
}

}  // namespace

std::string FindingLine(const Report& report, const Finding& finding) {
  std::string line = U8(report.file);
  line += ":";
  if (finding.line != 0) Append(line, std::to_string(finding.line), ":");
  const FindingKind& kind = KindOf(finding.reason.code);
  Append(line, " ", std::string(SeverityName(kind.severity)), ": ", U8(finding.reason.Words()), " [",
         std::string(kind.name), "]");
  return line;
}

std::string ReportText(const Report& report) {
  std::string out;
  if (report.readable) {
    Append(out, U8(report.file), ", read as ", U8(report.encoding),
           report.here ? ", looked at on this machine" : "", "\n\n");
    AppendSettings(report, out);
    out += "\nWhat a run does, in order:\n";
    int number = 0;
    for (const Phase& phase : report.phases) AppendPhase(phase, ++number, out);
    out += "\n";
  }
  for (const Finding& finding : report.findings) Append(out, FindingLine(report, finding), "\n");
  Append(out, Counted(report.Count(Severity::Error), "error"), ", ",
         Counted(report.Count(Severity::Warning), "warning"), ", ",
         Counted(report.Count(Severity::Note), "note"), "\n");
  return out;
}

int ExitCodeOf(const Report& report, bool strict) {
  if (!report.readable) return 2;
  if (report.Count(Severity::Error) > 0) return 1;
  if (strict && report.Count(Severity::Warning) > 0) return 1;
  return 0;
}
