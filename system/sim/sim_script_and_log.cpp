// The files the program writes for itself on the simulated Windows: new
// files and folders for its scripts, and the append of its log, which looks
// at the file through its handle first; with the clock and the reasons of
// failures that the log tells.
#include <map>

#include "system/sim/sim_windows.h"

bool SimWindows::CreateNewFile(const Text& path, const std::string& bytes) {
  Note(u"create " + path);
  const std::optional<Text> key = Resolve(path);
  if (!key || NameTaken(path) || !CanCreateFile(*key)) return false;
  if (disk_space && bytes.size() > *disk_space) return false;
  files_[*key] = SimFile{bytes};
  return true;
}

bool SimWindows::CreateNewFolder(const Text& path) {
  Note(u"make folder " + path);
  const std::optional<Text> key = Resolve(path);
  if (!key || NameTaken(path)) return Failed(kErrorFileExists);
  if (!CanCreateFile(*key)) return Failed(kErrorAccessDenied);
  folders_.insert(*key);
  return true;
}

LocalTime SimWindows::Now() { return clock; }

SystemError SimWindows::LastError() {
  // Windows' own words for the codes the machine leaves.
  static const std::map<uint32_t, Text> kWords = {
      {0, u"The operation completed successfully."},
      {kErrorFileNotFound, u"The system cannot find the file specified."},
      {kErrorPathNotFound, u"The system cannot find the path specified."},
      {kErrorAccessDenied, u"Access is denied."},
      {kErrorSharingViolation,
       u"The process cannot access the file because it is being used by another process."},
      {kErrorFileExists, u"The file exists."},
      {kErrorInvalidParameter, u"The parameter is incorrect."},
      {kErrorDiskFull, u"There is not enough space on the disk."},
      {kErrorDirNotEmpty, u"The directory is not empty."},
      {kErrorAlreadyExists, u"Cannot create a file when that file already exists."},
      {kErrorCancelled, u"The operation was canceled by the user."},
  };
  auto words = kWords.find(last_error);
  return {last_error, words == kWords.end() ? Text() : words->second};
}

AppendOutcome SimWindows::AppendToFile(
    const Text& path, const std::optional<Text>& expected, size_t head_size,
    const std::function<std::optional<std::string>(const AppendTarget&)>& bytes_for) {
  Note(u"append " + path);
  const std::optional<Text> key = Resolve(path);
  if (!key) return Failed(kErrorPathNotFound), AppendOutcome::Failed;
  if (folders_.count(*key) > 0) return Failed(kErrorAccessDenied), AppendOutcome::Failed;
  bool made = false;
  if (const SimFile* file = FileAt(*key)) {
    if (file->read_only || !ProgramMayChange(*key)) return Failed(kErrorAccessDenied), AppendOutcome::Failed;
    if (file->locked) return Failed(kErrorSharingViolation), AppendOutcome::Failed;
  } else {
    // Made new: a link at the name is not followed to make what it leads to.
    if (!FolderExists(u"\\\\?\\" + FolderPart(*key)))
      return Failed(kErrorPathNotFound), AppendOutcome::Failed;
    if (NameTaken(path)) return Failed(kErrorFileExists), AppendOutcome::Failed;
    if (!CanCreateFile(*key)) return Failed(kErrorAccessDenied), AppendOutcome::Failed;
    files_[*key] = SimFile{};
    made = true;
  }
  const auto undo = [&] {
    if (made) files_.erase(*key);
  };
  if (expected && FinalForm(*key) != FoldCase(*expected)) {
    undo();
    return AppendOutcome::Elsewhere;
  }
  SimFile& file = *FileAt(*key);
  const std::optional<std::string> bytes =
      bytes_for(AppendTarget{true, FileIdentityOf(FinalForm(*key)), file.bytes.substr(0, head_size)});
  if (!bytes) {
    undo();
    return AppendOutcome::Declined;
  }
  if (disk_space && file.bytes.size() + bytes->size() > *disk_space) {
    undo();
    return Failed(kErrorDiskFull), AppendOutcome::Failed;
  }
  FileAt(*key)->bytes += *bytes;
  return AppendOutcome::Appended;
}
