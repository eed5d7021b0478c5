// The simulated Windows' files and folders, as a test arranges them and the
// program finds, reads and removes them, and the folders Windows names.
#include <stdexcept>

#include "system/sim/sim_windows.h"

// Keeps the disks as sets and maps keyed by resolved path: folders_ for folders, files_ for
// contents, links_ and file_links_ for where links lead. The arranging calls throw when a path
// gives no key, while the calls the program makes report failure in their result, often through
// Failed with a Windows error code. A folder link stands in both links_ and folders_, so code that
// must tell the two apart asks links_ first. AddFolder searches from position 3 to pass the
// drive's own backslash: c:\a\b stores c:\a and then c:\a\b.
void SimWindows::AddFolder(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key) throw std::invalid_argument("AddFolder: unusable path");
  // Every folder above it exists too.
  for (size_t at = key->find(u'\\', 3); at != Text::npos; at = key->find(u'\\', at + 1))
    folders_.insert(key->substr(0, at));
  folders_.insert(*key);
}

void SimWindows::AddFile(const Text& path, const std::string& bytes, bool read_only) {
  std::optional<Text> key = Resolve(path);
  if (!key) throw std::invalid_argument("AddFile: unusable path");
  size_t slash = key->rfind(u'\\');
  // A file directly in a drive's root has its last backslash at position 2, as in c:\a.txt, and
  // needs no folder added.
  if (slash != Text::npos && slash > 2) AddFolder(u"\\\\?\\" + key->substr(0, slash));
  // A second name that is written anew becomes a file of its own.
  second_names_.erase(*key);
  files_[*key] = SimFile{bytes, read_only, false};
}

// The target need not exist yet; FolderExists looks for it each time it is asked. The link's key
// goes into folders_ as well as links_, so whoever removes a link has to think of both.
void SimWindows::AddFolderLink(const Text& link, const Text& target, const Sid& owner) {
  std::optional<Text> link_key = Resolve(link);
  std::optional<Text> target_key = Resolve(target);
  if (!link_key || !target_key) throw std::invalid_argument("AddFolderLink: unusable path");
  AddFolder(FolderPart(*link_key));
  folders_.insert(*link_key);
  links_[*link_key] = *target_key;
  link_owners_[*link_key] = owner;
}

void SimWindows::AddFileLink(const Text& link, const Text& target, const Sid& owner) {
  std::optional<Text> link_key = Resolve(link);
  std::optional<Text> target_key = Resolve(target);
  if (!link_key || !target_key) throw std::invalid_argument("AddFileLink: unusable path");
  AddFolder(FolderPart(*link_key));
  // A name is either a plain file or a link. Contents left in files_ would lie under the same key
  // as the link.
  files_.erase(*link_key);
  file_links_[*link_key] = *target_key;
  link_owners_[*link_key] = owner;
}

void SimWindows::RemoveFolderLink(const Text& link) {
  std::optional<Text> key = Resolve(link);
  if (!key) throw std::invalid_argument("RemoveFolderLink: unusable path");
  if (links_.erase(*key) == 0) return;
  link_owners_.erase(*key);
  // The folder set aside shares the link's name in the stored paths; only a
  // link that stood for nothing leaves nothing.
  if (!HasChildren(*key)) folders_.erase(*key);
}

void SimWindows::RefuseNewFiles(const Text& folder) {
  std::optional<Text> key = Resolve(folder);
  if (!key) throw std::invalid_argument("RefuseNewFiles: unusable path");
  refusing_new_files_.insert(*key);
}

bool SimWindows::HasFolder(const Text& path) const {
  std::optional<Text> key = Resolve(path);
  return key && folders_.count(*key) > 0;
}

const SimFile* SimWindows::GetFile(const Text& path) const {
  std::optional<Text> key = Resolve(path);
  if (!key) return nullptr;
  // A link to a file reads as the file it leads to.
  if (auto link = file_links_.find(*key); link != file_links_.end()) key = link->second;
  return FileAt(*key);
}

SimFile* SimWindows::GetFile(const Text& path) {
  // The cast is sound because this overload runs on an object that is not const; it keeps the
  // lookup in one place.
  return const_cast<SimFile*>(static_cast<const SimWindows*>(this)->GetFile(path));
}

bool SimWindows::HasFile(const Text& path) const { return GetFile(path) != nullptr; }

bool SimWindows::FileExists(const Text& path) { return HasFile(path); }

bool SimWindows::FolderExists(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key) return false;
  // A link counts when its target exists.
  auto link = links_.find(*key);
  return link != links_.end() ? folders_.count(link->second) > 0 : folders_.count(*key) > 0;
}

std::optional<std::string> SimWindows::ReadWholeFile(const Text& path) {
  const SimFile* file = GetFile(path);
  // A locked file exists but cannot be read, so HasFile may say true where this returns nothing.
  if (!file || file->locked) return std::nullopt;
  return file->bytes;
}

bool SimWindows::RemoveFile(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key) return Failed(kErrorPathNotFound);
  // Counted before the checks below, so refused attempts count too.
  ++delete_attempts[*key];
  // Deleting a link to a file removes the link.
  if (file_links_.erase(*key) > 0) {
    link_owners_.erase(*key);
    Note(u"remove link " + path);
    return true;
  }
  const SimFile* file = FileAt(*key);
  if (!file) return Failed(kErrorFileNotFound);
  // The order decides which error the program sees: a file both read-only and locked gives access
  // denied, not a sharing violation.
  if (file->read_only || !ProgramMayChange(*key)) return Failed(kErrorAccessDenied);
  if (file->locked) return Failed(kErrorSharingViolation);
  if (file->loaded) return Failed(kErrorAccessDenied);
  // The program's own file cannot be deleted while it runs, by any of its
  // names (the one it has now, when it was renamed), nor the file of
  // another running program, nor for a moment after that one was ended.
  const auto runs_from = [this, &key](const Text& exe) {
    const std::optional<Text> exe_key = Resolve(exe);
    if (!exe_key) return false;
    const Text image = ImageKey(*exe_key);
    // Compared by stored name, so a program started under one name of a file also protects the
    // file's other names.
    return IsFileName(image) && StoredName(image) == StoredName(*key);
  };
  if (!program_exited_ &&
      runs_from(StartsWith(module_path, u"\\\\") ? module_path : u"\\\\?\\" + module_path))
    return Failed(kErrorAccessDenied);
  for (SimProcess& process : processes) {
    if (!runs_from(process.exe_path)) continue;
    if (process.running) return Failed(kErrorAccessDenied);
    // Each refused attempt uses up one count: with lingers at 2, two deletions fail and the third
    // gets past this process.
    if (process.lingers > 0) {
      --process.lingers;
      return Failed(kErrorAccessDenied);
    }
  }
  RemoveName(*key);
  if (keep_log) Note(u"delete " + path);
  return true;
}

std::optional<uint32_t> SimWindows::ReadAttributes(const Text& path) {
  std::optional<Text> key = Resolve(path);
  // Asked before GetFile, which would follow the link and give the attributes of its target.
  if (key && file_links_.count(*key) > 0) return kAttributeReparsePoint;
  if (const SimFile* file = GetFile(path)) return AttributesOf(*file);
  // Has to precede the check of folders_, where AddFolderLink also put the link's key; otherwise a
  // link would read as an ordinary folder.
  if (key && links_.count(*key) > 0) return kAttributeFolder | kAttributeReparsePoint;
  if (key && folders_.count(*key) > 0) return kAttributeFolder;
  return std::nullopt;
}

// Read-only and hidden are the two bits kept, and both are set anew from the value: passing hidden
// alone clears read-only. A link to a file passes the change on to its target.
bool SimWindows::WriteAttributes(const Text& path, uint32_t attributes) {
  SimFile* file = GetFile(path);
  if (!file) return false;
  file->read_only = (attributes & kAttributeReadOnly) != 0;
  file->hidden = (attributes & kAttributeHidden) != 0;
  return true;
}

bool SimWindows::RenameFile(const Text& path, const Text& new_name) {
  const std::optional<Text> key = ResolveName(path);
  if (!key) return Failed(kErrorPathNotFound);
  // The new name must be a bare name. One with a backslash or colon, such as b\c.txt, is refused,
  // since it would point to another place.
  if (new_name.empty() || new_name.find_first_of(u"\\/:*?\"<>|") != Text::npos)
    return Failed(kErrorInvalidParameter);
  return RenameName(*key, new_name);
}

bool SimWindows::RemoveFolder(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key) return Failed(kErrorPathNotFound);
  // A link is removed without the checks for contents, current folder and rights that follow; the
  // target's own entry in folders_ is not touched.
  if (links_.erase(*key) > 0) {
    folders_.erase(*key);
    Note(u"remove link " + path);
    return true;
  }
  // Windows refuses a folder that is not empty, and one that is a program's
  // current folder.
  if (folders_.count(*key) == 0) return Failed(kErrorFileNotFound);
  if (HasChildren(*key)) return Failed(kErrorDirNotEmpty);
  // Folded here because current_folder may hold another spelling than the key, which is compared
  // exactly.
  if (*key == FoldCase(current_folder)) return Failed(kErrorSharingViolation);
  if (!ProgramMayChange(*key)) return Failed(kErrorAccessDenied);
  // The mark goes with the folder; left behind, it would still be there for a folder made later at
  // the same path.
  admin_only_.erase(*key);
  folders_.erase(*key);
  Note(u"remove folder " + path);
  return true;
}

std::optional<std::vector<FolderEntry>> SimWindows::ListFolder(const Text& pattern) {
  if (!EndsWith(pattern, u"\\*.*")) throw std::invalid_argument("ListFolder: pattern other than *.*");
  // "C:\*.*" lists the drive's root.
  Text folder = pattern.substr(0, pattern.size() - 4);
  if (EndsWith(folder, u":")) folder += u"\\";
  std::optional<Text> key = Resolve(folder);
  if (!key) return std::nullopt;
  auto link = links_.find(*key);
  // The link's own key has no contents to list, so the target's key takes its place. If the target
  // is missing, the next check returns nothing.
  if (link != links_.end()) key = link->second;
  if (folders_.count(*key) == 0) return std::nullopt;
  // An empty folder thus gives two entries, while a missing one gives no list at all.
  std::vector<FolderEntry> entries = {{u".", kAttributeFolder}, {u"..", kAttributeFolder}};
  for (FolderEntry& entry : ListKey(*key)) entries.push_back(std::move(entry));
  return entries;
}

std::optional<Text> SimWindows::ShortPathName(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key || (!IsFileName(*key) && folders_.count(*key) == 0)) return std::nullopt;
  // Asked with the long-path prefix, Windows answers with it.
  Text prefix_asked;
  Text plain = path;
  if (StartsWith(path, u"\\\\?\\UNC\\")) {
    prefix_asked = u"\\\\?\\UNC";
    plain = u"\\";
    // Position 7 is the backslash after UNC, so \\?\UNC\srv\share becomes \\srv\share, the form in
    // which short_names can match it.
    plain.append(path, 7);
  } else if (StartsWith(path, u"\\\\?\\")) {
    prefix_asked = u"\\\\?\\";
    plain = path.substr(4);
  }
  const Text folded = FoldCase(plain);
  // The longest matching entry wins, whatever the order of short_names. With no match the path
  // comes back as it was given.
  size_t longest = 0;
  Text result = plain;
  for (const auto& [long_form, short_form] : short_names) {
    const Text prefix = FoldCase(long_form);
    // A match has to end at a whole name: C:\Program Files fits C:\Program Files\x but not
    // C:\Program Files (x86), where a space follows instead of a backslash.
    const bool begins = folded == prefix || (StartsWith(folded, prefix) && folded[prefix.size()] == u'\\');
    if (begins && prefix.size() > longest) {
      longest = prefix.size();
      // The rest is cut from the unfolded path to keep its spelling, which relies on FoldCase
      // leaving the length unchanged.
      result = short_form + plain.substr(prefix.size());
    }
  }
  // Takes off one of the two leading backslashes: \\srv\share becomes \srv\share, and the prefix
  // makes it \\?\UNC\srv\share again.
  if (prefix_asked == u"\\\\?\\UNC") result.erase(0, 1);
  return prefix_asked + result;
}

std::optional<Text> SimWindows::FinalPath(const Text& path) {
  std::optional<Text> key = FollowedKey(path);
  if (!key) return std::nullopt;
  // As Windows gives it: with the long-path prefix.
  if (StartsWith(*key, u"\\\\")) return u"\\\\?\\UNC\\" + key->substr(2);
  return u"\\\\?\\" + *key;
}

std::optional<FileIdentity> SimWindows::FileIdentityOf(const Text& path) {
  const std::optional<Text> key = Resolve(path);
  SimFile* file = key ? FileAt(*key) : nullptr;
  if (!file) return std::nullopt;
  // Zero means not numbered yet. The number is given at the first question and kept in the file,
  // so later questions get the same one.
  if (file->number == 0) file->number = next_file_number_++;
  return FileIdentity{VolumeOf(StoredName(*key)), file->number};
}

bool SimWindows::DeleteAtNextRestart(const Text& path) {
  // Noted before the checks, so the log also shows requests that are refused.
  Note(u"delete at the next restart " + path);
  if (!Resolve(path)) return Failed(kErrorPathNotFound);
  // The list lies in HKEY_LOCAL_MACHINE, which only administrators change.
  if (!administrator) return Failed(kErrorAccessDenied);
  AddPendingDeletion(path);
  return true;
}

Text SimWindows::CurrentFolder() { return current_folder; }

bool SimWindows::SetCurrentFolder(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key || !FolderExists(path)) return false;
  // The resolved key is stored, so CurrentFolder afterwards returns that form and not the spelling
  // the program passed.
  current_folder = *key;
  Note(u"current folder " + *key);
  return true;
}

Text SimWindows::TempPath() { return temp_path; }

Text SimWindows::SystemDirectory() { return system_directory; }

Text SimWindows::SystemWindowsDirectory() { return windows_directory; }

std::optional<Text> SimWindows::ShellFolder(int csidl) {
  auto it = shell_folders.find(csidl);
  if (it == shell_folders.end()) return std::nullopt;
  return it->second;
}

std::optional<Text> SimWindows::KnownFolderPath(const Guid& id) {
  for (const auto& [known_id, folder] : known_folders)
    if (known_id == id) return folder;
  return std::nullopt;
}
