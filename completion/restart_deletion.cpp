#include "completion/restart_deletion.h"

#include <algorithm>
#include <cstddef>

#include "run/run_log.h"
#include "run/run_state.h"
#include "run/trusted_places.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

constexpr TextView kAction = u"register for deletion at the next restart";

size_t Depth(const Text& path) { return size_t(std::count(path.begin(), path.end(), u'\\')); }

bool Register(const Text& path) {
  if (const std::optional<PassOver> why = WhyNotInALaterRun(path)) {
    LogFileAction(kAction, path, LogResult::PassedOver(*why));
    return false;
  }
  if (!Sys().DeleteAtNextRestart(LongPath(path))) {
    LogFileAction(kAction, path, LogResult::Failed());
    return false;
  }
  LogFileAction(kAction, path, LogResult::Done());
  LogPendingAtRestart(1);
  return true;
}

}  // namespace

bool RegisterDeletionsAtRestart(const TextList& files, const TextList& folders) {
  bool all = true;
  for (const Text& file : files) all = Register(file) && all;
  // Each folder once, an inner one before the folder that holds it.
  TextList ordered;
  for (const Text& folder : folders)
    if (std::none_of(ordered.begin(), ordered.end(),
                     [&folder](const Text& known) { return EqualIgnoringAsciiCase(known, folder); }))
      ordered.push_back(folder);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Text& a, const Text& b) { return Depth(a) > Depth(b); });
  for (const Text& folder : ordered) all = Register(folder) && all;
  return all;
}

TextList FoldersThatGoWith(const TextList& files) {
  TextList folders;
  Text install_dir = State().InstallDir;
  while (!install_dir.empty() && install_dir.back() == u'\\') install_dir.pop_back();
  if (install_dir.empty() || (!State().Folders.InstallDirListed && !State().Folders.InstallDirTreeRemoved))
    return folders;
  if (State().Folders.InstallDirTreeRemoved) {
    const Text inside = install_dir + u"\\";
    for (const Text& file : files) {
      if (file.size() <= inside.size() || !EqualIgnoringAsciiCase(file.substr(0, inside.size()), inside))
        continue;
      for (Text folder = FolderPart(file); folder.size() > inside.size(); folder = FolderPart(folder))
        folders.push_back(folder);
    }
  }
  folders.push_back(install_dir);
  return folders;
}
