#include "removal/folder_removal.h"

#include <memory>
#include <optional>
#include <vector>

#include "config/settings.h"
#include "removal/protected_folders.h"
#include "run/aside_names.h"
#include "run/list_walk.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/trusted_places.h"
#include "system/full_path.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

// Followed by a name: a full path ends in none.
constexpr TextView kProgramsFolder = u"START MENU\\PROGRAMS\\";

// Whether the installation folder, listed, is left to the scripts. Not where
// a run that guards its places finds that it is, or lies behind, a link
// another user could have made: cmd's removal may follow a link (Wine's
// removes the empty folder behind it). It is then an entry like any other,
// as under the full removal: a link at its end goes as a link now, and one on
// the way keeps it whole.
bool InstallDirLeftToScripts(const Text& entry) {
  if (!GuardsPlaces()) return true;
  const PlaceCheck place = CheckPlace(entry, true);
  return place.link_on_the_way.empty() && !place.end_is_untrusted_link;
}

}  // namespace

void RemoveListedFolder(const ListEntry& listed) {
  constexpr TextView kAction = u"remove folder";
  const Text& entry = listed.text;
  if (entry.empty()) return;
  if (EqualIgnoringAsciiCase(entry, State().InstallDir) && InstallDirLeftToScripts(entry)) {
    listed.kept.left.push_back(entry);
    LogFileAction(kAction, entry, LogResult::LeftToScript(FindingCode::InstallDirListed));
    return;
  }
  const Text folder = LongPath(entry);
  if (!Sys().FolderExists(folder)) {
    LogFileAction(kAction, entry, LogResult::NotThere());
  } else if (!GuardsPlaces()) {
    LogFileAction(kAction, entry, Sys().RemoveFolder(folder) ? LogResult::Removed() : LogResult::Failed());
  } else {
    // Through a handle opened without following a link at its end and
    // confirmed to lie where the walk found it: a link at the end goes as a
    // link, whoever made it (some systems follow a link that is removed by
    // its path), and a folder on the way swapped meanwhile leads nowhere.
    const PlaceCheck place = CheckPlace(entry, true);
    if (!place.link_on_the_way.empty())
      LogFileAction(kAction, entry, LogResult::PassedOver(ThroughUntrustedLink(place.link_on_the_way)));
    else if (!place.expected)
      LogFileAction(kAction, entry, LogResult::NotThere());
    else
      LogFileAction(kAction, entry, LogOfCheckedRemoval(entry, RemoveCheckedPlace(folder, *place.expected)));
  }
  Sys().ProcessMessages();
}

namespace {

// Why a folder is not removed as a tree: missing, or protected.
LogResult TreeRefusal(TextView key, const Text& path) {
  if (path.size() >= 4 && !Sys().FolderExists(LongPath(path))) return LogResult::NotThere();
  const Text why = path.size() < 4
                       ? Text(u"shorter than four characters")
                       : Text(u"one of the folders of Windows or of the user on this machine, or holds one");
  return LogResult::PassedOver(PassOver{FindingCode::TreeRefused, {Text(key), path, why}});
}

Text Below(const Text& below, const Text& name) { return below.empty() ? name : below + u"\\" + name; }

// Deletes the tree at `folder` by its paths; with `left` (the installation
// folder's tree, `below` the path below it) a file that stays is moved aside
// and noted there.
void DeleteTreeIn(const Text& folder, const Text& below, FolderDisposition* left) {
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
        DeleteTreeIn(path, Below(below, entry.name), left);
      } else {
        if ((entry.attributes & kAttributeReadOnly) != 0)
          Sys().WriteAttributes(LongPath(path), kAttributeNormal);
        if (!Sys().RemoveFile(LongPath(path)) && left && !is_link && Sys().FileExists(LongPath(path)))
          if (std::optional<Text> aside = MoveAside(path))
            left->TreeFilesAside.push_back(Below(below, FileNamePart(*aside)));
      }
    }
  }
  Sys().RemoveFolder(LongPath(folder));
}

// Empties the held folder of a tree in a run that guards its places: each
// file, folder and link in it is opened in it by name, never through a path
// that a folder swapped for a link could lead elsewhere, and so is what lies
// in each folder below it. A link goes as a link, once confirmed to be the
// object listed (some systems open what a link leads to even when asked
// not to). True when something stayed because it did not lie where the
// listing showed it, or a link stayed (the system may follow it where a
// later removal meets it).
// `left` (the installation folder's tree): a file that stays is moved aside
// and noted there under its path below the tree's folder (`below`); `path`
// is the held folder as the run names it.
bool EmptyHeldFolder(HeldPlace& folder, const Text& path, const Text& below, FolderDisposition* left) {
  bool moved = false;
  const std::optional<std::vector<FolderEntry>> entries = Sys().ListHeldFolder(folder);
  if (!entries) return false;
  for (const FolderEntry& entry : *entries) {
    const bool is_folder = (entry.attributes & kAttributeFolder) != 0;
    const bool is_link = (entry.attributes & kAttributeReparsePoint) != 0;
    if (is_folder && !is_link) {
      PlaceOutcome outcome = PlaceOutcome::Done;
      const std::unique_ptr<HeldPlace> inner = Sys().HoldFolderIn(folder, entry.name, outcome);
      if (!inner) {
        moved = moved || outcome == PlaceOutcome::Elsewhere;
        continue;
      }
      moved = EmptyHeldFolder(*inner, path + u"\\" + entry.name, Below(below, entry.name), left) || moved;
      Sys().RemoveHeldFolder(*inner);
    } else {
      const PlaceOutcome outcome = Sys().RemoveInHeldFolder(folder, entry.name, /*confirm=*/is_link);
      moved = moved || outcome == PlaceOutcome::Elsewhere || (is_link && outcome != PlaceOutcome::Done);
      if (outcome == PlaceOutcome::Failed && !is_link && left)
        if (std::optional<Text> aside = MoveAsideInHeldFolder(folder, path, entry.name))
          left->TreeFilesAside.push_back(Below(below, *aside));
    }
  }
  return moved;
}

// Why a run that guards its places does not enter the tree at `folder`
// (checked as `place`): it is reached through a link another user could
// have made, or is one; such a link at its end goes as a link. nullopt when
// the tree may be entered.
std::optional<LogResult> WhyNotEnterTree(const Text& folder, const PlaceCheck& place) {
  if (!place.link_on_the_way.empty())
    return LogResult::PassedOver(ThroughUntrustedLink(place.link_on_the_way));
  if (!place.expected) return LogResult::NotThere();
  if (!place.end_is_untrusted_link) return std::nullopt;
  LogFileAction(u"remove link", folder,
                LogOfCheckedRemoval(folder, RemoveCheckedPlace(folder, *place.expected)));
  return LogResult::PassedOver(ThroughUntrustedLink(folder));
}

// Removes a tree as the run may. nullopt when the tree was entered; `moved`
// tells whether something in it stayed because it no longer lay where it
// was found.
// `left`: as for EmptyHeldFolder, for the installation folder's tree.
std::optional<LogResult> RemoveTree(Text folder, bool& moved, FolderDisposition* left = nullptr) {
  moved = false;
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  if (!GuardsPlaces()) {
    DeleteTreeIn(folder, u"", left);
    return std::nullopt;
  }
  const PlaceCheck place = CheckPlace(folder, true);
  if (std::optional<LogResult> why = WhyNotEnterTree(folder, place)) return why;
  if (!place.inside) return std::nullopt;
  // The tree's own folder is held once; a trusted link at its end is
  // followed, and goes itself as a link afterwards.
  PlaceOutcome outcome = PlaceOutcome::Done;
  const std::unique_ptr<HeldPlace> tree =
      HoldCheckedFolder(folder, *place.inside, !place.end_is_link, outcome);
  if (!tree) {
    moved = outcome == PlaceOutcome::Elsewhere;
    return std::nullopt;
  }
  moved = EmptyHeldFolder(*tree, folder, u"", left);
  if (place.end_is_link)
    RemoveCheckedPlace(folder, *place.expected);
  else
    Sys().RemoveHeldFolder(*tree);
  return std::nullopt;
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

// The folders of the tree at `folder` that are still there once its removal
// has ended, as paths below it, deepest first ("" for the folder itself).
// Looked at afterwards, by their paths: a removal through a handle may be
// carried out only when the handle closes (Wine's is), and a link in the
// tree is not entered.
void NoteFoldersThatStayed(const Text& folder, const Text& below, TextList& left) {
  if (const std::optional<std::vector<FolderEntry>> entries = Sys().ListFolder(LongPath(folder + u"\\*.*")))
    for (const FolderEntry& entry : *entries)
      if ((entry.attributes & kAttributeFolder) != 0 && (entry.attributes & kAttributeReparsePoint) == 0 &&
          entry.name != u"." && entry.name != u"..")
        NoteFoldersThatStayed(folder + u"\\" + entry.name, Below(below, entry.name), left);
  if (Sys().FolderExists(LongPath(folder))) left.push_back(below);
}

// The installation folder's tree, where it may go as a tree: what stays in
// it is moved aside and noted for the scripts, which delete only that once
// the program has exited, and remove the folders that stayed, each only
// when empty.
void RemoveInstallDirTree(FolderDisposition& left) {
  const Text& folder = State().InstallDir;
  if (!IsRemovableFolder(folder)) {
    if (Logging()) LogFileAction(u"delete tree", folder, TreeRefusal(u"InstallDir", folder));
    return;
  }
  bool moved = false;
  if (std::optional<LogResult> passed = RemoveTree(folder, moved, &left)) {
    LogFileAction(u"delete tree", folder, *passed);
    return;
  }
  left.InstallDirTreeRemoved = true;
  Text root = folder;
  if (!root.empty() && root.back() == u'\\') root.pop_back();
  NoteFoldersThatStayed(root, u"", left.TreeFoldersLeft);
  LogTreeRemoval(folder, true);
}

}  // namespace

// A program group lies inside a Start Menu's Programs folder, as Windows
// resolves the path: the Programs folder itself, however it is spelled, is
// none, and neither is a protected folder such as Startup inside it.
bool IsProgramGroup(const Text& group) {
  const Text full = AsciiUpper(FullPathName(group, Sys().CurrentFolder()));
  return Contains(full, kProgramsFolder) && !IsProtectedFolder(group);
}

void EndListedFolders(const TextList& left, FolderDisposition& folders) {
  folders.InstallDirListed = !left.empty();
  Sys().ProcessMessages();
}

void RemoveProgramGroupAndInstallDir(FolderDisposition& folders) {
  folders.InstallDirTreeRemoved = false;
  folders.TreeFilesAside.clear();
  folders.TreeFoldersLeft.clear();
  const bool full = !State().Reinstall && ReadTruth(GeneralSetting::UninstallFull);
  if (!full) {
    // The alternative method removes the installation folder's tree, not
    // the program group, in a reinstall too.
    if (State().AltMethod) {
      LogPhase(u"AltMethod", u"AltMethod");
      RemoveInstallDirTree(folders);
    }
    return;
  }
  LogPhase(u"UninstallFull", u"UninstallFull");

  const Text group = ReadText(GeneralSetting::ProgramGroupDir);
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
      bool moved = false;
      if (std::optional<LogResult> passed = RemoveTree(group, moved))
        LogFileAction(u"delete tree", group, *passed);
      else
        LogTreeRemoval(group, false);
    }
  }

  RemoveInstallDirTree(folders);
}

bool IsRemovableFolder(const Text& path) {
  if (path.size() < 4) return false;
  if (!Sys().FolderExists(LongPath(path))) return false;
  return !IsProtectedFolder(path);
}

void DeleteTree(Text folder) {
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  DeleteTreeIn(folder, u"", nullptr);
}
