#include "completion/restart_deletion.h"

#include <algorithm>
#include <cstddef>

#include "run/run_log.h"
#include "run/run_state.h"
#include "run/trusted_places.h"
#include "system/full_path.h"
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

void AddWhatStaysOfInstallDir(TextList& files, TextList& folders, const FolderDisposition& disposition) {
  Text install_dir = WithCurrentFolder(State().InstallDir, Sys().CurrentFolder());
  while (!install_dir.empty() && install_dir.back() == u'\\') install_dir.pop_back();
  if (install_dir.empty()) return;
  if (!disposition.InstallDirTreeRemoved) {
    if (disposition.InstallDirListed) folders.push_back(install_dir);
    return;
  }
  for (const Text& file : disposition.TreeFilesAside) files.push_back(install_dir + u"\\" + file);
  for (const Text& below : disposition.TreeFoldersLeft)
    folders.push_back(below.empty() ? install_dir : install_dir + u"\\" + below);
}
