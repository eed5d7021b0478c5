#include "run/run_log.h"

#include <algorithm>
#include <string>

#include "run/run_state.h"
#include "run/trusted_places.h"
#include "system/full_path.h"
#include "system/paths.h"
#include "system/registry.h"

namespace {

// Kept lines are written once they pass this size, so that a long list
// costs a few writes, not one for every entry.
constexpr size_t kWriteSize = size_t{64} * 1024;

constexpr char kHeader[] = "time\tstage\tphase\tline\taction\ttarget\tresult\r\n";
constexpr size_t kHeaderSize = sizeof kHeader - 1;
constexpr TextView kPassedOver = u"passed over: ";

struct Counts {
  size_t removed = 0;
  size_t not_there = 0;
  size_t passed_over = 0;
  size_t failed = 0;
  size_t nonzero_exit_codes = 0;  // of the tools whose code tells whether they did their work
  size_t left_for_next_logon = 0;
  size_t pending_at_restart = 0;
};

struct RunLog {
  bool second_stage = false;
  Text asked_file;  // the full path the switch names; empty: the default file
  Text app_name;
  Text file;  // where the lines go, once settled
  bool settled = false;
  bool unwritable = false;  // neither file takes the lines: they are dropped
  // The file asked for was refused and the default file took its place,
  // which may be the same file: the second copy is handed the default file
  // of the first stage as the file it asks for.
  bool fell_back = false;
  std::string kept;  // lines not yet written, in UTF-8
  Text phase;
  int line = 0;   // of the entry in Uninstall.ini; 0 for none
  Text own_view;  // the words for the program's own registry view
  Counts counts;
  // What the program and its configuration are, whatever their names; read
  // at the first write.
  std::optional<std::vector<FileIdentity>> own_files;
};

std::optional<RunLog> run_log;

Text TwoDigits(uint16_t value) {
  Text digits = DecimalText(value);
  if (value < 10) digits.insert(0, 1, u'0');
  return digits;
}

Text TimeText(const LocalTime& t) {
  Text milliseconds = DecimalText(t.milliseconds);
  while (milliseconds.size() < 3) milliseconds.insert(0, 1, u'0');
  return DecimalText(t.year) + u"-" + TwoDigits(t.month) + u"-" + TwoDigits(t.day) + u" " +
         TwoDigits(t.hour) + u":" + TwoDigits(t.minute) + u":" + TwoDigits(t.second) + u"." + milliseconds;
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
      if (c == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') ++at;
      field += u" | ";
    } else {
      field.push_back(c);
    }
  }
  return TextToUtf8(field);
}

std::string LineOf(TextView action, TextView target, TextView result) {
  const RunLog& log = *run_log;
  const Text line_number = log.line > 0 ? DecimalText(log.line) : Text();
  std::string line = Field(TimeText(Sys().Now()));
  for (TextView field : {TextView(log.second_stage ? u"2" : u"1"), TextView(log.phase), TextView(line_number),
                         action, target, result}) {
    line += '\t';
    line += Field(field);
  }
  return line + "\r\n";
}

Text AnswerName(int answer) {
  switch (answer) {
    case mb::IdOk:
      return u"OK";
    case mb::IdCancel:
      return u"Cancel";
    case mb::IdAbort:
      return u"Abort";
    case mb::IdRetry:
      return u"Retry";
    case mb::IdIgnore:
      return u"Ignore";
    case mb::IdYes:
      return u"Yes";
    case mb::IdNo:
      return u"No";
    default:
      return DecimalText(answer);
  }
}

// "failed: 5 Access is denied."
Text FailureWords(const SystemError& error) {
  Text words = u"failed: ";
  words += DecimalText(error.code);
  if (!error.text.empty()) words += u" " + error.text;
  return words;
}

bool SaysMissing(uint32_t code) {
  constexpr uint32_t kFileNotFound = 2;
  constexpr uint32_t kPathNotFound = 3;
  return code == kFileNotFound || code == kPathNotFound;
}

// The result's words, and the kind it counts as, with the system's reason
// for a failure put in.
std::pair<LogResult::Kind, Text> Rendered(const LogResult& result, const SystemError& error) {
  using Kind = LogResult::Kind;
  switch (result.kind) {
    case Kind::Removed:
      return {result.kind, u"done"};
    case Kind::Done:
      return {result.kind, result.words.empty() ? Text(u"done") : u"done: " + result.words};
    case Kind::NotThere:
      return {result.kind, result.words.empty() ? Text(u"not there") : u"not there (" + result.words + u")"};
    case Kind::Failed:
      if (!result.system_error) return {result.kind, u"failed: " + result.words};
      if (result.missing_is_not_there && SaysMissing(error.code)) return {Kind::NotThere, u"not there"};
      {
        // A call that fails without saying why leaves no code. The system's
        // reason is a sentence of its own; the holders of a file follow it.
        Text words = error.code == 0 ? Text(u"failed") : FailureWords(error);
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
  return {result.kind, result.words};
}

void Count(const LogResult& result, LogResult::Kind kind) {
  Counts& counts = run_log->counts;
  switch (kind) {
    case LogResult::Kind::Ran:
      if (result.counts_exit_code && result.words != u"0" && result.words != u"-1")
        ++counts.nonzero_exit_codes;
      break;
    case LogResult::Kind::Removed:
      ++counts.removed;
      break;
    case LogResult::Kind::NotThere:
      ++counts.not_there;
      break;
    case LogResult::Kind::PassedOver:
    case LogResult::Kind::Protected:
      ++counts.passed_over;
      break;
    case LogResult::Kind::Failed:
      ++counts.failed;
      break;
    default:
      break;
  }
}

// The system's reason is read first, before any other call can replace it.
SystemError ErrorFor(const LogResult& result) {
  return result.system_error ? Sys().LastError() : SystemError{};
}

void Keep(TextView action, TextView target, const LogResult& result, const SystemError& error) {
  const auto [kind, words] = Rendered(result, error);
  Count(result, kind);
  run_log->kept += LineOf(action, target, words);
  if (run_log->kept.size() >= kWriteSize) FlushRunLog();
}

// A name Windows takes for a file: the characters it refuses in one become "_".
Text FileNameOf(TextView name) {
  Text file_name;
  for (char16_t c : name) file_name.push_back(c < 32 || Contains(u"\\/:*?\"<>|", TextView(&c, 1)) ? u'_' : c);
  while (!file_name.empty() && (file_name.back() == u'.' || file_name.back() == u' ')) file_name.pop_back();
  return file_name;
}

// "Uninstall Demo Tool 2024-05-17.log" in the temporary folder.
Text DefaultFile() {
  const Text date = TimeText(Sys().Now()).substr(0, 10);
  const Text name = FileNameOf(run_log->app_name);
  return SpecialFolderPath(kTempFolder) + u"\\Uninstall " + (name.empty() ? Text() : name + u" ") + date +
         u".log";
}

// Whether the file names the program itself or its configuration, in any
// spelling: a log written there would change the program that the second
// copy reads.
bool IsProgramsOwnFile(const Text& file) {
  const Text program = Sys().ModulePath();
  return NamesSameFile(file, program) || NamesSameFile(file, ChangeExtension(program, u".ini"));
}

const std::vector<FileIdentity>& OwnFiles() {
  if (!run_log->own_files) {
    std::vector<FileIdentity> own;
    const Text program = Sys().ModulePath();
    for (const Text& file : {program, ChangeExtension(program, u".ini")})
      if (std::optional<FileIdentity> identity = Sys().FileIdentityOf(LongPath(file)))
        own.push_back(*identity);
    run_log->own_files = std::move(own);
  }
  return *run_log->own_files;
}

void Settle() {
  if (run_log->settled) return;
  RunLog& log = *run_log;
  log.settled = true;
  log.file = log.asked_file.empty() ? DefaultFile() : log.asked_file;
}

constexpr TextView kOwnFileRefused = u"refused: it is the program or its configuration";

// Writes the kept lines to `file`; nothing when they were written, else why
// not, as the line that names a refused file says it. The log writes only
// into a log: a new or an empty file, which gets the header first, or one
// that begins with the header, as an earlier run and the first stage leave
// it. Another file (the configuration under a second name of its own, a
// user's document) is refused like one that cannot be written, and so is a
// device. A run that guards its places writes it as it writes anything:
// through no link another user could have made, into the file whose place
// it checked; the file's handle tells what the file is and holds.
std::optional<Text> AppendKept(const Text& file) {
  if (NamesADevice(file)) return Text(u"refused: it names a device, not a file");
  if (IsProgramsOwnFile(file)) return Text(kOwnFileRefused);
  std::optional<Text> expected;
  if (GuardsPlaces()) {
    WritePlace place = CheckWritePlace(file);
    if (place.refused) return u"refused: " + ReasonWithCode(*place.refused);
    expected = std::move(place.expected);
  }
  const std::vector<FileIdentity>& own = OwnFiles();
  const std::string& kept = run_log->kept;
  Text refusal;
  const auto bytes_for = [&](const AppendTarget& target) -> std::optional<std::string> {
    if (!target.disk_file) {
      refusal = u"refused: it is a device, not a file";
    } else if (target.identity && std::find(own.begin(), own.end(), *target.identity) != own.end()) {
      refusal = kOwnFileRefused;
    } else if (target.head.empty()) {
      return kHeader + kept;
    } else if (target.head == kHeader) {
      return kept;
    } else {
      refusal =
          u"refused: it is no log of this program: it is neither new nor empty and does not begin with "
          u"the log's first line";
    }
    return std::nullopt;
  };
  switch (Sys().AppendToFile(LongPath(file), expected, kHeaderSize, bytes_for)) {
    case AppendOutcome::Appended:
      return std::nullopt;
    case AppendOutcome::Declined:
      return refusal;
    case AppendOutcome::Elsewhere:
      return u"refused: " + ReasonWithCode(MovedMeanwhile(file));
    case AppendOutcome::Failed:
      break;
  }
  return FailureWords(Sys().LastError());
}

// The code a reason has in the table the checker for configuration files
// uses too: "[registry-view-code]".
Text CodeTag(FindingCode code) { return Text(u"[") + Utf8ToText(KindOf(code).name) + u"]"; }

// "HKEY_LOCAL_MACHINE\Software\Vendor (64-bit view)".
Text KeyTarget(RegistryRoot root, uint32_t access, TextView path) {
  Text target(RegistryRootName(root));
  if (!path.empty()) target += Text(u"\\") + Text(path);
  // 32-bit Windows has one view, whatever the flag asks for.
  const Text view = (access & kKeyWow64_64Key) != 0 && IsWow64() ? Text(u"64-bit view") : run_log->own_view;
  if (!view.empty()) target += u" (" + view + u")";
  return target;
}

// The path as Windows acts on it. One in the long-path form ("\\?\"), as
// written or made so for its length, is taken literally, dots and blanks at
// the end of a name included: it is logged as written. Any other is made
// full as Windows makes it.
Text ActedOnPath(TextView path) {
  if (StartsWith(LongPath(path), u"\\\\?\\") || StartsWith(path, u"\\??\\")) return Text(path);
  return FullPathName(path, Sys().CurrentFolder());
}

void SetPhase(TextView phase) {
  if (run_log->phase != phase) {
    FlushRunLog();
    run_log->phase = Text(phase);
  }
  run_log->line = 0;
}

}  // namespace

// --- Results -------------------------------------------------------------------

Text ReasonWithCode(FindingCode code) { return Text(KindOf(code).words) + u" " + CodeTag(code); }
Text ReasonWithCode(const PassOver& why) { return why.Words() + u" " + CodeTag(why.code); }

LogResult LogResult::Removed() { return {Kind::Removed, {}}; }
LogResult LogResult::Done(Text words) { return {Kind::Done, std::move(words)}; }
LogResult LogResult::NotThere(Text words) { return {Kind::NotThere, std::move(words)}; }

LogResult LogResult::PassedOver(const PassOver& why) {
  Text words = why.Words();
  if (StartsWith(words, kPassedOver)) words.erase(0, kPassedOver.size());
  const Text tagged = words + u" " + CodeTag(why.code);
  const bool protection = why.code == FindingCode::RegistryProtectedKey ||
                          why.code == FindingCode::EnvironmentWindowsVariable ||
                          why.code == FindingCode::TreeRefused;
  if (protection) return {Kind::Protected, u"refused as protected: " + tagged};
  return {Kind::PassedOver, Text(kPassedOver) + tagged};
}

LogResult LogResult::PassedOver(const Text& words) { return {Kind::PassedOver, Text(kPassedOver) + words}; }
LogResult LogResult::Failed() { return {Kind::Failed, {}, true}; }
LogResult LogResult::FailedOrNotThere() { return {Kind::Failed, {}, true, true}; }
LogResult LogResult::Failed(Text words) { return {Kind::Failed, std::move(words)}; }
LogResult LogResult::LeftToScript(FindingCode why) { return {Kind::LeftToScript, CodeTag(why)}; }
LogResult LogResult::LeftToScript(Text words) { return {Kind::LeftToScript, std::move(words)}; }
LogResult LogResult::Ran(const Text& exit_code_text) { return {Kind::Ran, exit_code_text}; }
LogResult LogResult::Started() { return {Kind::Started, {}}; }
LogResult LogResult::HandedToShell() { return {Kind::HandedToShell, {}}; }
LogResult LogResult::Answered(int answer) {
  return {Kind::Answered, Text(u"answered ") + AnswerName(answer)};
}
LogResult LogResult::Plain(Text words) { return {Kind::Plain, std::move(words)}; }

LogResult LogResult::OfStart(bool accepted, bool waited) {
  if (!accepted) return Failed();
  return waited ? Ran(State().ExitCodeText) : Started();
}

LogResult LogResult::OfTool(bool accepted) {
  LogResult result = OfStart(accepted, true);
  result.counts_exit_code = true;
  return result;
}

// --- The log -------------------------------------------------------------------

void StartRunLog(const LogSwitch& request, bool second_stage) {
  run_log.emplace();
  run_log->second_stage = second_stage;
  const bool names_a_file = request.file && !TrimControlAndBlanks(*request.file).empty();
  // Relative to the folder the program was started in: the second copy,
  // elevated, may start in another one.
  if (names_a_file) run_log->asked_file = FullPathName(*request.file, Sys().CurrentFolder());
  // A 32-bit program on 64-bit Windows sees the 32-bit view of the registry
  // unless it asks for the other one; 32-bit Windows has one view only, which
  // an entry that asks for the 64-bit one reaches too.
  run_log->own_view = Sys().Is64BitProcess() ? u"64-bit view" : IsWow64() ? u"32-bit view" : u"";

  LogPhase(u"Start");
  Text command_line = Sys().ModulePath();
  for (const Text& argument : Sys().CommandLineArguments()) command_line += u" " + argument;
  LogAction(u"start", command_line, LogResult::Plain(second_stage ? u"second stage" : u"first stage"));
  if (request.file && !names_a_file)
    LogAction(u"open log", *request.file,
              LogResult::Plain(u"the switch names no file: the default file is used"));
}

bool Logging() { return run_log.has_value(); }

void NameRunLogAfter(TextView app_name) {
  if (run_log) run_log->app_name = Text(app_name);
}

Text RunLogFile() {
  if (!run_log) return {};
  Settle();
  return run_log->file;
}

void ResetRunLog() { run_log.reset(); }

void LogPhase(TextView phase, TextView setting_key) {
  if (!run_log) return;
  SetPhase(phase);
  if (const IniKey* key = setting_key.empty() ? nullptr : Config().FindKey(u"General", setting_key))
    run_log->line = key->line_number;
}

void LogEntry(TextView section, int32_t index, const Text& entry) {
  if (!run_log) return;
  SetPhase(section);
  const IniKey* key = Config().FindKey(section, DecimalText(index));
  run_log->line = key ? key->line_number : 0;
  // A missing key is no entry: only an empty one that stands in the file is
  // told, and one that holds a NUL, which reads as empty.
  if (key && key->value && HoldsNul(*key->value))
    LogAction(u"read entry", *key->value, LogResult::PassedOver(NulInEntry(section, index)));
  else if (entry.empty() && key)
    LogAction(u"read entry", u"",
              LogResult::PassedOver(PassOver{FindingCode::EmptyEntry, {DecimalText(index)}}));
}

void LogAction(TextView action, TextView target, const LogResult& result) {
  if (!run_log) return;
  const SystemError error = ErrorFor(result);
  Keep(action, target, result, error);
}

namespace {

// "Name (process 12), Other (process 34)"; nothing when the system names
// no holder.
Text HolderWords(const Text& file) {
  const std::optional<std::vector<FileHolder>> holders =
      Sys().FileHolders(FullPathName(file, Sys().CurrentFolder()));
  if (!holders || holders->empty()) return {};
  Text words;
  for (const FileHolder& holder : *holders) {
    if (&holder != &holders->front()) words += u", ";
    words += holder.name + u" (process " + DecimalText(holder.process_id) + u")";
  }
  return words;
}

Text FileTarget(TextView path, TextView detail) {
  Text target = path.empty() ? Text() : ActedOnPath(path);
  target += detail;
  // The state in force as the file is acted on: x64 and the command verbs
  // switch it.
  if (State().RedirectionOff) target += u" (file-system redirection off)";
  return target;
}

}  // namespace

void LogFileAction(TextView action, TextView path, const LogResult& result, TextView detail) {
  if (!run_log) return;
  const SystemError error = ErrorFor(result);
  Keep(action, FileTarget(path, detail), result, error);
}

void LogFileThatStayed(TextView action, TextView path) {
  if (!run_log) return;
  LogResult result = LogResult::Failed();
  const SystemError error = ErrorFor(result);
  result.words = HolderWords(Text(path));
  Keep(action, FileTarget(path, {}), result, error);
}

void LogKeyAction(TextView action, RegistryRoot root, uint32_t access, TextView path,
                  const LogResult& result) {
  if (!run_log) return;
  const SystemError error = ErrorFor(result);
  Keep(action, KeyTarget(root, access, path), result, error);
}

void LogValueAction(TextView action, RegistryRoot root, uint32_t access, TextView path, TextView value,
                    const LogResult& result) {
  if (!run_log) return;
  const SystemError error = ErrorFor(result);
  const Text name = value.empty() ? Text(u"the default value") : u"value \"" + Text(value) + u"\"";
  Keep(action, KeyTarget(root, access, path) + u", " + name, result, error);
}

void LogLeftForNextLogon(size_t count) {
  if (run_log) run_log->counts.left_for_next_logon += count;
}

void LogPendingAtRestart(size_t count) {
  if (run_log) run_log->counts.pending_at_restart += count;
}

Text StopRequestCause() {
  Text cause = u"a command asked to stop the uninstall";
  if (run_log && run_log->line > 0)
    cause += Text(u" (line ") + DecimalText(run_log->line) + u" of Uninstall.ini)";
  return cause;
}

TextView LoggedPhase() { return run_log ? TextView(run_log->phase) : TextView(); }

Text CommandLineTarget(TextView program, TextView parameters, bool elevated) {
  Text target(program);
  if (!parameters.empty()) target += Text(u" ") + Text(parameters);
  if (elevated) target += u" (elevated)";
  return target;
}

int ShowBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) {
  FlushRunLog();
  const int answer = Sys().ShowMessageBox(owner, text, title, style);
  LogAction(u"message box", text, LogResult::Answered(answer));
  return answer;
}

void FlushRunLog() {
  if (!run_log || run_log->kept.empty()) return;
  RunLog& log = *run_log;
  if (log.unwritable) {
    log.kept.clear();
    return;
  }
  Settle();
  for (;;) {
    const std::optional<Text> refused = AppendKept(log.file);
    if (!refused) {
      log.kept.clear();
      return;
    }
    if (log.asked_file.empty() || log.fell_back) {
      // Nowhere to write: the run goes on as it would without a log.
      log.unwritable = true;
      log.kept.clear();
      return;
    }
    // The file asked for cannot be written (a missing folder, a read-only
    // file, no right) or is refused: the default file takes the log, and
    // says so first.
    log.fell_back = true;
    log.file = DefaultFile();
    log.kept = LineOf(u"open log", log.asked_file, *refused + u"; the log is written to this file instead") +
               log.kept;
  }
}

void EndRunLog(uint32_t exit_code, TextView cause) {
  if (!run_log) return;
  if (run_log->second_stage) {
    const Counts& counts = run_log->counts;
    Text summary = Text(u"removed ") + DecimalText(int64_t(counts.removed)) + u", not there " +
                   DecimalText(int64_t(counts.not_there)) + u", passed over " +
                   DecimalText(int64_t(counts.passed_over)) + u", failed " +
                   DecimalText(int64_t(counts.failed)) + u", non-zero exit codes " +
                   DecimalText(int64_t(counts.nonzero_exit_codes)) + u", left for the next logon " +
                   DecimalText(int64_t(counts.left_for_next_logon)) + u", restart required " +
                   (State().RestartRequired ? u"yes" : u"no");
    // Where an administrator finds what waits: the system's own list.
    if (State().RebootOk)
      summary += u", pending deletion at the next restart " +
                 DecimalText(int64_t(counts.pending_at_restart)) +
                 u" (HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager, value "
                 u"PendingFileRenameOperations)";
    LogAction(u"summary", u"", LogResult::Plain(summary));
  }
  LogAction(u"exit", u"",
            LogResult::Plain(Text(u"exit code ") + DecimalText(exit_code) + u": " + Text(cause)));
  FlushRunLog();
  run_log.reset();
}
