// The simulated Windows: elevated and SYSTEM runs, folders that only
// administrators may change, and what another process of the user can do to
// them.
#include <stdexcept>

#include "system/sim/sim_windows.h"

bool SimWindows::IsElevatedOrSystem() { return token.elevated || token.local_system; }

Text SimWindows::SystemWindowsDirectory() { return windows_directory; }

std::optional<uint64_t> SimWindows::RandomNumber() {
  if (random_fails) return std::nullopt;
  return next_random++;
}

void SimWindows::AddAdminOnlyFolder(const Text& path) {
  AddFolder(path);
  admin_only_.insert(*Resolve(path));
}

bool SimWindows::IsAdminOnly(const Text& path) const {
  const std::optional<Text> key = Resolve(path);
  return key && InAdminOnlyFolder(*key);
}

bool SimWindows::InAdminOnlyFolder(const Text& key) const {
  for (const Text& folder : admin_only_)
    if (key == folder || (StartsWith(key, folder) && key[folder.size()] == u'\\')) return true;
  return false;
}

bool SimWindows::ProgramMayChange(const Text& key) const {
  return token.elevated || token.local_system || !InAdminOnlyFolder(key);
}

bool SimWindows::CreateProtectedFolder(const Text& path) {
  Note(u"make protected folder " + path);
  const std::optional<Text> key = Resolve(path);
  // Anything of that name, a link included, makes the call fail.
  if (!key || NameTaken(path) || !CanCreateFile(*key)) return false;
  folders_.insert(*key);
  admin_only_.insert(*key);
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

bool SimWindows::CreateNewFile(const Text& path, const std::string& bytes) {
  Note(u"create " + path);
  const std::optional<Text> key = Resolve(path);
  if (!key || NameTaken(path) || !CanCreateFile(*key)) return false;
  if (disk_space && bytes.size() > *disk_space) return false;
  files_[*key] = SimFile{bytes};
  return true;
}

bool SimWindows::EnforceRedirectionTrust() {
  Note(u"enforce redirection trust");
  if (!offers_redirection_trust) return false;
  redirection_trust = true;
  return true;
}

bool SimWindows::WriteAsUser(const Text& path, const std::string& bytes) {
  const std::optional<Text> key = Resolve(path);
  if (!key || InAdminOnlyFolder(*key)) return false;
  if (SimFile* file = GetFile(path)) {
    if (file->read_only || file->locked) return false;
    file->bytes = bytes;
    return true;
  }
  const Text folder = FolderPart(*key);
  if (folders_.count(folder) == 0 || refusing_new_files_.count(folder) > 0) return false;
  files_[*key] = SimFile{bytes};
  return true;
}
