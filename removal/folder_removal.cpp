#include "removal/folder_removal.h"

#include "removal/protected_folders.h"
#include "run/list_walk.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "system/full_path.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

// Followed by a name: a full path ends in none.
constexpr TextView kProgramsFolder = u"START MENU\\PROGRAMS\\";

void RemoveListedFolder(const Text& entry) {
  constexpr TextView kAction = u"remove folder";
  if (entry.empty()) return;
  if (EqualIgnoringAsciiCase(entry, State().InstallDir)) {
    State().Folders.InstallDirListed = true;
    LogFileAction(kAction, entry, LogResult::LeftToScript(FindingCode::InstallDirListed));
    return;
  }
  const Text folder = LongPath(entry);
  if (!Sys().FolderExists(folder))
    LogFileAction(kAction, entry, LogResult::NotThere());
  else
    LogFileAction(kAction, entry, Sys().RemoveFolder(folder) ? LogResult::Removed() : LogResult::Failed());
  Sys().ProcessMessages();
}

// Why a folder is not removed as a tree: missing, or protected.
LogResult TreeRefusal(TextView key, const Text& path) {
  if (path.size() >= 4 && !Sys().FolderExists(LongPath(path))) return LogResult::NotThere();
  const Text why = path.size() < 4
                       ? Text(u"shorter than four characters")
                       : Text(u"one of the folders of Windows or of the user on this machine, or holds one");
  return LogResult::PassedOver(PassOver{FindingCode::TreeRefused, {Text(key), path, why}});
}

// A tree that is gone was removed; what stays of the installation folder is
// for the script that runs after the program has exited (it holds the
// program itself, as a rule).
void LogTreeRemoval(const Text& path, bool install_dir) {
  if (!Logging()) return;
  const bool gone = !Sys().FolderExists(LongPath(path));
  LogFileAction(u"delete tree", path,
                gone          ? LogResult::Removed()
                : install_dir ? LogResult::LeftToScript(u"(what stayed in it)")
                              : LogResult::Failed(u"not everything in it could be deleted"));
}

}  // namespace

// A program group lies inside a Start Menu's Programs folder, as Windows
// resolves the path: the Programs folder itself, however it is spelled, is
// none, and neither is a protected folder such as Startup inside it.
bool IsProgramGroup(const Text& group) {
  const Text full = AsciiUpper(FullPathName(group, Sys().CurrentFolder()));
  return Contains(full, kProgramsFolder) && !IsProtectedFolder(group);
}

void RemoveListedFolders() {
  State().Folders.InstallDirListed = false;
  WalkList(u"Folders", Walk::Downwards, RemoveListedFolder);
  Sys().ProcessMessages();
}

void RemoveProgramGroupAndInstallDir() {
  State().Folders.InstallDirTreeRemoved = false;
  if (State().Reinstall || !Config().ReadBool(u"General", u"UninstallFull", false)) return;
  LogPhase(u"UninstallFull", u"UninstallFull");

  const Text group = Config().ReadString(u"General", u"ProgramGroupDir", u"");
  if (!group.empty()) {
    if (!Sys().FolderExists(group)) {
      LogFileAction(u"delete tree", group, LogResult::NotThere());
    } else if (!IsProgramGroup(group)) {
      if (Logging())
        LogFileAction(u"delete tree", group,
                      IsProtectedFolder(group)
                          ? TreeRefusal(u"ProgramGroupDir", group)
                          : LogResult::PassedOver(PassOver{FindingCode::ProgramGroupOutside, {group}}));
    } else {
      DeleteTree(group);
      LogTreeRemoval(group, false);
    }
  }

  if (IsRemovableFolder(State().InstallDir)) {
    State().Folders.InstallDirTreeRemoved = true;
    DeleteTree(State().InstallDir);
    LogTreeRemoval(State().InstallDir, true);
  } else if (Logging()) {
    LogFileAction(u"delete tree", State().InstallDir, TreeRefusal(u"InstallDir", State().InstallDir));
  }
}

bool IsRemovableFolder(const Text& path) {
  if (path.size() < 4) return false;
  if (!Sys().FolderExists(LongPath(path))) return false;
  return !IsProtectedFolder(path);
}

void DeleteTree(Text folder) {
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  if (auto entries = Sys().ListFolder(LongPath(folder + u"\\*.*"))) {
    for (const FolderEntry& entry : *entries) {
      if (entry.name == u"." || entry.name == u"..") continue;
      const Text path = folder + u"\\" + entry.name;
      const bool is_folder = (entry.attributes & kAttributeFolder) != 0;
      const bool is_link = (entry.attributes & kAttributeReparsePoint) != 0;
      if (is_folder && is_link) {
        // A junction or a symbolic link to a folder: what it points to lies
        // outside the tree, so only the link goes.
        Sys().RemoveFolder(LongPath(path));
      } else if (is_folder) {
        DeleteTree(path);
      } else {
        if ((entry.attributes & kAttributeReadOnly) != 0)
          Sys().WriteAttributes(LongPath(path), kAttributeNormal);
        Sys().RemoveFile(LongPath(path));
      }
    }
  }
  Sys().RemoveFolder(LongPath(folder));
}
