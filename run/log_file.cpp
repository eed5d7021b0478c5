#include "run/log_file.h"

#include <algorithm>

#include "run/trusted_places.h"
#include "system/full_path.h"
#include "system/paths.h"

namespace {

constexpr TextView kOwnFileRefused = u"refused: it is the program or its configuration";

// A name Windows takes for a file: the characters it refuses in one become "_".
Text FileNameOf(TextView name) {
  Text file_name;
  for (char16_t c : name) file_name.push_back(c < 32 || Contains(u"\\/:*?\"<>|", TextView(&c, 1)) ? u'_' : c);
  while (!file_name.empty() && (file_name.back() == u'.' || file_name.back() == u' ')) file_name.pop_back();
  return file_name;
}

// Whether the file names the program itself or its configuration, in any
// spelling: a log written there would change the program that the second
// copy reads.
bool IsProgramsOwnFile(const Text& file) {
  const Text program = Sys().ModulePath();
  return NamesSameFile(file, program) || NamesSameFile(file, ChangeExtension(program, u".ini"));
}

}  // namespace

LogFile::LogFile(Text asked) : asked_(std::move(asked)) {}

void LogFile::NameAfter(TextView app_name) { app_name_ = Text(app_name); }

const Text& LogFile::Path() {
  if (!settled_) {
    settled_ = true;
    file_ = asked_.empty() ? DefaultFile() : asked_;
  }
  return file_;
}

void LogFile::Append(std::string lines, const LinePlace& at) {
  if (unwritable_) return;
  Path();
  for (;;) {
    const std::optional<Text> refused = AppendTo(file_, lines);
    if (!refused) return;
    if (asked_.empty() || fell_back_) {
      // Nowhere to write: the run goes on as it would without a log.
      unwritable_ = true;
      return;
    }
    // The file asked for cannot be written (a missing folder, a read-only
    // file, no right) or is refused: the default file takes the log, and
    // says so first.
    fell_back_ = true;
    file_ = DefaultFile();
    lines = LogLine(at, u"open log", asked_, *refused + u"; the log is written to this file instead") + lines;
  }
}

// "Uninstall Demo Tool 2024-05-17.log" in the temporary folder.
Text LogFile::DefaultFile() const {
  const Text date = TimeText(Sys().Now()).substr(0, 10);
  const Text name = FileNameOf(app_name_);
  return SpecialFolderPath(kTempFolder) + u"\\Uninstall " + (name.empty() ? Text() : name + u" ") + date +
         u".log";
}

const std::vector<FileIdentity>& LogFile::OwnFiles() {
  if (!own_files_) {
    std::vector<FileIdentity> own;
    const Text program = Sys().ModulePath();
    for (const Text& file : {program, ChangeExtension(program, u".ini")})
      if (std::optional<FileIdentity> identity = Sys().FileIdentityOf(LongPath(file)))
        own.push_back(*identity);
    own_files_ = std::move(own);
  }
  return *own_files_;
}

// Writes `lines` to `file`; nothing when they were written, else why not,
// as the line that names a refused file says it. The log writes only into a
// log: a new or an empty file, which gets the header first, or one that
// begins with the header, as an earlier run and the first stage leave it.
// Another file (the configuration under a second name of its own, a user's
// document) is refused like one that cannot be written, and so is a device.
// A run that guards its places writes it as it writes anything: through no
// link another user could have made, into the file whose place it checked;
// the file's handle tells what the file is and holds.
std::optional<Text> LogFile::AppendTo(const Text& file, const std::string& lines) {
  if (NamesADevice(file)) return Text(u"refused: it names a device, not a file");
  if (IsProgramsOwnFile(file)) return Text(kOwnFileRefused);
  std::optional<Text> expected;
  if (GuardsPlaces()) {
    WritePlace place = CheckWritePlace(file);
    if (place.refused) return u"refused: " + ReasonWithCode(*place.refused);
    expected = std::move(place.expected);
  }
  const std::vector<FileIdentity>& own = OwnFiles();
  Text refusal;
  const auto bytes_for = [&](const AppendTarget& target) -> std::optional<std::string> {
    if (!target.disk_file) {
      refusal = u"refused: it is a device, not a file";
    } else if (target.identity && std::find(own.begin(), own.end(), *target.identity) != own.end()) {
      refusal = kOwnFileRefused;
    } else if (target.head.empty()) {
      return kLogHeader + lines;
    } else if (target.head == kLogHeader) {
      return lines;
    } else {
      refusal =
          u"refused: it is no log of this program: it is neither new nor empty and does not begin with "
          u"the log's first line";
    }
    return std::nullopt;
  };
  switch (Sys().AppendToFile(LongPath(file), expected, kLogHeaderSize, bytes_for)) {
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
