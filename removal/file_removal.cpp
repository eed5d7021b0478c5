#include "removal/file_removal.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "removal/close_application.h"
#include "run/list_walk.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "run/trusted_places.h"
#include "system/full_path.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

// "Name (process 12), Other (process 34)": the processes that hold the file
// open, which an administrator needs to free it; nothing when the system
// names no holder.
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

// A file that could not be deleted: failed with the system's reason, read
// before the system is asked who holds the file, then its holders. Without
// a log nobody is asked.
void LogFileThatStayed(TextView action, const Text& path) {
  if (!Logging()) return;
  const SystemError why = Sys().LastError();
  LogFileAction(action, path, LogResult::FailedHeld(why, HolderWords(path)));
}

bool IsProgramFile(const Text& entry) {
  const Text name = FileNamePart(entry);
  const size_t dot = name.rfind(u'.');
  return dot != Text::npos && AsciiUpper(TextView(name).substr(dot)) == u".EXE";
}

// The folder and the name that a deletion in a held folder opens for the
// listed file at `path` (as the deletion uses it). Windows takes a path in
// the long-path form literally, dots and blanks at the end of a name
// included: its folder and name are taken as they stand, and the folder's
// final path confirms that it is the folder the walk checked. Any other path
// is read as the walk read it.
struct ActedOn {
  Text folder;
  Text name;
};

ActedOn WhereTheDeletionActs(const Text& path, const PlaceCheck& place) {
  if (!StartsWith(path, u"\\\\?\\")) return {place.folder, place.name};
  const size_t slash = path.rfind(u'\\');
  // A root keeps the form the walk gave it: without its "\" the long-path
  // form would name a device.
  const bool in_root = FullPathParts(path, Sys().CurrentFolder()).names.size() <= 1;
  return {in_root ? place.folder : path.substr(0, slash), path.substr(slash + 1)};
}

// Deletes one listed file: by its path, or in a run that guards its places by
// its name in its held folder, read-only or not.
class FileDeletion {
 public:
  FileDeletion(const Text& path, HeldPlace* folder, const Text& name)
      : path_(path), folder_(folder), name_(name) {}

  bool Delete() {
    if (folder_ == nullptr) return Sys().RemoveFile(path_);
    return Sys().RemoveInHeldFolder(*folder_, name_, /*confirm=*/false) == PlaceOutcome::Done;
  }
  // The second attempt: a read-only file gets its attribute cleared first
  // (a deletion in a held folder clears it through its handle).
  bool DeleteClearingReadOnly() {
    if (folder_ != nullptr) return false;
    std::optional<uint32_t> attributes = Sys().ReadAttributes(path_);
    if (attributes && (*attributes & kAttributeReadOnly) != 0) Sys().WriteAttributes(path_, kAttributeNormal);
    Sys().ProcessMessages();
    return Sys().RemoveFile(path_);
  }

 private:
  const Text& path_;
  HeldPlace* folder_;
  const Text& name_;
};

// A program file that stays because it runs: end it, silently or after
// asking. True when the file was deleted on the way.
bool EndRunningProgram(const Text& entry, const Text& path, FileDeletion& deletion) {
  bool deleted = false;
  while (!deleted && Sys().FileExists(path) && IsProgramFile(entry)) {
    const std::optional<int32_t> found = IsExeRunning(entry);
    if (!found) break;
    if (State().Silent) {
      EndFoundProcess(*found, entry);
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
        EndFoundProcess(*found, entry);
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

void RemoveListedFile(const ListEntry& listed) {
  constexpr TextView kAction = u"delete file";
  const Text& entry = listed.text;
  if (entry.empty()) return;
  const Text path = LongPath(entry);
  if (!Sys().FileExists(path)) {
    // Only a run with a log looks whether a folder stands there: a look
    // for what is not there costs time on some systems.
    if (Logging() && Sys().FolderExists(path))
      LogFileAction(kAction, entry, LogResult::PassedOver(u"it is a folder: [Files] deletes files only"));
    else
      LogFileAction(kAction, entry, LogResult::NotThere());
    return;
  }
  // The program's own file and its configuration are removed by the
  // script that runs after the program has exited, never here.
  if (IsOwnFile(entry, Sys().ModulePath())) {
    LogFileAction(kAction, entry, LogResult::LeftToScript(FindingCode::OwnFile));
    return;
  }

  Sys().SetProgress(FileProgressPosition(listed.index, listed.bound));
  Sys().ProcessMessages();

  HeldPlace* folder = nullptr;
  ActedOn acted_on;
  if (GuardsPlaces()) {
    const PlaceCheck place = CheckPlace(entry, false);
    if (!place.link_on_the_way.empty()) {
      LogFileAction(kAction, entry, LogResult::PassedOver(ThroughUntrustedLink(place.link_on_the_way)));
      return;
    }
    acted_on = WhereTheDeletionActs(path, place);
    PlaceOutcome outcome = PlaceOutcome::NotThere;
    if (place.folder_inside) folder = listed.kept.folder.Hold(acted_on.folder, place, outcome);
    if (folder == nullptr) {
      LogFileAction(kAction, entry, LogOfCheckedRemoval(entry, outcome));
      return;
    }
  }
  FileDeletion deletion(path, folder, acted_on.name);
  const bool deleted =
      deletion.Delete() || deletion.DeleteClearingReadOnly() || EndRunningProgram(entry, path, deletion);

  // The final attempt. A file that was just deleted is gone, or waits for
  // another program's handle to close, which reads as gone too: asking
  // again would only cost time (on some systems a look for a missing
  // file reads through the whole folder).
  Sys().ProcessMessages();
  if (!deleted && Sys().FileExists(path) && !deletion.Delete()) {
    listed.kept.left.push_back(entry);
    LogFileThatStayed(kAction, entry);
  } else {
    LogFileAction(kAction, entry, LogResult::Removed());
  }
}
