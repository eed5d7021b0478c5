#include "removal/file_removal.h"

#include <cmath>

#include "removal/close_application.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "run/trusted_places.h"
#include "system/full_path.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

bool IsProgramFile(const Text& entry) {
  const Text name = FileNamePart(entry);
  const size_t dot = name.rfind(u'.');
  return dot != Text::npos && AsciiUpper(TextView(name).substr(dot)) == u".EXE";
}

// Deletes one listed file. A run that guards its places deletes only the
// file that still lies where the check found its place, read-only or not,
// and tries no more once something else stood there.
class FileDeletion {
 public:
  FileDeletion(const Text& path, std::optional<Text> expected)
      : path_(path), expected_(std::move(expected)) {}

  bool Delete() {
    if (!expected_) return Sys().RemoveFile(path_);
    if (moved_) return false;
    const PlaceOutcome outcome = RemoveCheckedPlace(path_, *expected_);
    moved_ = outcome == PlaceOutcome::Elsewhere;
    return outcome == PlaceOutcome::Done;
  }
  // The second attempt: a read-only file gets its attribute cleared first
  // (a checked deletion clears it through its handle).
  bool DeleteClearingReadOnly() {
    if (expected_) return false;
    std::optional<uint32_t> attributes = Sys().ReadAttributes(path_);
    if (attributes && (*attributes & kAttributeReadOnly) != 0) Sys().WriteAttributes(path_, kAttributeNormal);
    Sys().ProcessMessages();
    return Sys().RemoveFile(path_);
  }
  bool Moved() const { return moved_; }

 private:
  const Text& path_;
  std::optional<Text> expected_;
  bool moved_ = false;
};

// A program file that stays because it runs: end it, silently or after
// asking. True when the file was deleted on the way.
bool EndRunningProgram(const Text& entry, const Text& path, FileDeletion& deletion) {
  bool deleted = false;
  while (!deleted && !deletion.Moved() && Sys().FileExists(path) && IsProgramFile(entry) &&
         IsExeRunning(entry)) {
    if (State().Silent) {
      EndFoundProcess(entry);
      Sys().ProcessMessages();
      return deletion.Delete();
    }
    switch (AskAboutRunningProgram(FileNamePart(entry))) {
      case mb::IdAbort:
        EndProcessNow(1, kRunningProgramAbortCause);
      case mb::IdRetry:
        Sys().ProcessMessages();
        deleted = deletion.Delete();
        break;
      case mb::IdIgnore:
        EndFoundProcess(entry);
        return false;
      default:
        return false;
    }
  }
  return deleted;
}

}  // namespace

bool IsOwnFile(const Text& entry, const Text& program) {
  const Text name = Sys().SystemUpper(FileNamePart(program));
  if (!Contains(AsciiUpper(name), u"UNINSTALL")) return false;
  const Text configuration = ChangeExtension(program, u".ini");
  // Only a file of one of the two names, or of a short name (which has a
  // "~"), can be one of them: the look at the disk is spared the others.
  const Text entry_name = Sys().SystemUpper(FileNamePart(FullPathName(entry, Sys().CurrentFolder())));
  if (entry_name != name && entry_name != Sys().SystemUpper(FileNamePart(configuration)) &&
      !Contains(entry_name, u"~"))
    return false;
  return NamesSameFile(entry, program) || NamesSameFile(entry, configuration);
}

int FileProgressPosition(int64_t index, int32_t bound) {
  // The default rounding mode rounds a half to the even neighbour.
  return static_cast<int>(
      std::nearbyint(static_cast<double>(index) * 100.0 / (static_cast<double>(bound) + 1.0)));
}

void RemoveListedFiles(TextList& leftovers) {
  constexpr TextView kAction = u"delete file";
  LogPhase(u"Files");
  const int32_t bound = Config().ListBound(u"Files");
  // Indexes without a key are empty entries, passed over.
  for (const int32_t index : Config().ListIndexes(u"Files")) {
    const Text entry = Config().ReadEntry(u"Files", index);
    LogEntry(u"Files", index, entry);
    if (entry.empty()) continue;
    const Text path = LongPath(entry);
    if (!Sys().FileExists(path)) {
      // Only a run with a log looks whether a folder stands there: a look
      // for what is not there costs time on some systems.
      if (Logging() && Sys().FolderExists(path))
        LogFileAction(kAction, entry, LogResult::PassedOver(u"it is a folder: [Files] deletes files only"));
      else
        LogFileAction(kAction, entry, LogResult::NotThere());
      continue;
    }
    // The program's own file and its configuration are removed by the
    // script that runs after the program has exited, never here.
    if (IsOwnFile(entry, Sys().ModulePath())) {
      LogFileAction(kAction, entry, LogResult::LeftToScript(FindingCode::OwnFile));
      continue;
    }

    Sys().SetProgress(FileProgressPosition(index, bound));
    Sys().ProcessMessages();

    std::optional<Text> expected;
    if (GuardsPlaces()) {
      const PlaceCheck place = CheckPlace(entry, false);
      if (!place.link_on_the_way.empty()) {
        LogFileAction(kAction, entry, LogResult::PassedOver(ThroughUntrustedLink(place.link_on_the_way)));
        continue;
      }
      if (!place.expected) {
        LogFileAction(kAction, entry, LogResult::NotThere());
        continue;
      }
      // Where nobody else could change a folder on the way, nobody can
      // swap one between this check and the act either.
      if (OthersMayChangeTheWay(entry)) expected = place.expected;
    }
    FileDeletion deletion(path, expected);
    const bool deleted =
        deletion.Delete() || deletion.DeleteClearingReadOnly() || EndRunningProgram(entry, path, deletion);

    // The final attempt. A file that was just deleted is gone, or waits for
    // another program's handle to close, which reads as gone too: asking
    // again would only cost time (on some systems a look for a missing
    // file reads through the whole folder).
    Sys().ProcessMessages();
    if (deletion.Moved()) {
      LogFileAction(kAction, entry, LogResult::PassedOver(MovedMeanwhile(entry)));
    } else if (!deleted && Sys().FileExists(path) && !deletion.Delete()) {
      leftovers.push_back(entry);
      LogFileThatStayed(kAction, entry);
    } else {
      LogFileAction(kAction, entry, LogResult::Removed());
    }
  }
}
