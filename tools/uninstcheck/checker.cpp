#include "tools/uninstcheck/checker.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "config/settings.h"
#include "run/run_settings.h"
#include "run/run_state.h"
#include "system/paths.h"
#include "system/platform.h"
#include "tools/uninstcheck/check_context.h"
#include "tools/uninstcheck/machine_look.h"

namespace {

Text EncodingWords(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8:
      return u"UTF-8 with byte-order mark";
    case TextEncoding::Utf16LE:
      return u"UTF-16 little-endian with byte-order mark";
    case TextEncoding::Utf16BE:
      return u"UTF-16 big-endian with byte-order mark";
    case TextEncoding::Ansi:
      break;
  }
  return u"ANSI code page " + DecimalText(Sys().AnsiCodePage());
}

// What the placeholders show, as the program has it when its phases run.
// The exit code of a program waited for is not known before the run: it
// stays a placeholder in the words.
void SetPlaceholderValues() {
  State().AppNameVersion = AppNameVersion();
  State().ExitCodeText = u"<ExitCode>";
}

// The run settings as the program settles them. Without a look at the
// machine, the installation folder as written; on this machine, the
// program's own folder (where its configuration is) when it is missing.
RunSettings SettingsOfTheRun(const Text& config_path, bool here) {
  return SettleRunSettings(here ? std::optional<Text>(FolderPart(config_path)) : std::nullopt);
}

}  // namespace

Report CheckConfiguration(const Text& path, const CheckOptions& options) {
  ResetRunState();
  Report report;
  report.file = path;
  report.here = options.here;
  CheckContext context(report, options.here, path);

  const Text long_path = LongPath(path);
  if (!Sys().FileExists(long_path)) {
    context.Add(0, FindingCode::FileNotFound);
    return report;
  }
  bool readable = false;
  IniReadNotes notes;
  ConfigStore() = std::make_unique<IniStore>(IniStore::Open(long_path, &readable, &notes));
  if (!readable) {
    context.Add(0, FindingCode::FileUnreadable);
    return report;
  }
  report.readable = true;
  report.encoding = EncodingWords(Config().Encoding());

  Platform& reader = Sys();
  if (options.machine) SetPlatform(options.machine);
  SetPlaceholderValues();
  context.settings() = SettingsOfTheRun(path, options.here);
  if (options.here)
    if (const std::optional<Text> place = ConfigurationChangeableHere(path))
      context.Add(0, FindingCode::ConfigChangeableByOthers, {*place});
  CheckFileLayout(context, notes);
  ReportSettings(context);
  ReportPhases(context);
  SetPlatform(&reader);
  std::stable_sort(report.findings.begin(), report.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return report;
}
