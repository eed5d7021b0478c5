// The simulated Windows: files with more than one name (hard links), links to
// files as Wine shows them, and the names under which the machine keeps a
// file.
#include <algorithm>
#include <stdexcept>

#include "system/sim/sim_windows.h"

// The volume of a resolved path: its drive, or its share.
uint64_t SimWindows::VolumeOf(const Text& key) {
  size_t end = key.find(u'\\');
  if (StartsWith(key, u"\\\\")) end = key.find(u'\\', key.find(u'\\', 2) + 1);
  const Text root = key.substr(0, end);
  // FNV-1a over the root's characters: a number of its own for each volume.
  uint64_t hash = 0xCBF29CE484222325ULL;
  for (char16_t c : root) hash = (hash ^ c) * 0x100000001B3ULL;
  return hash;
}

void SimWindows::AddHardLink(const Text& name, const Text& file) {
  const std::optional<Text> name_key = ResolveName(name);
  const std::optional<Text> file_key = Resolve(file);
  if (!name_key || !file_key || !IsFileName(*file_key))
    throw std::invalid_argument("AddHardLink: unusable path");
  if (VolumeOf(*name_key) != VolumeOf(*file_key)) throw std::invalid_argument("AddHardLink: another volume");
  if (NameTaken(name)) throw std::invalid_argument("AddHardLink: the name is taken");
  AddFolder(u"\\\\?\\" + FolderPart(*name_key));
  second_names_[*name_key] = StoredName(*file_key);
}

void SimWindows::AddWineFileLink(const Text& link, const Text& target) {
  const std::optional<Text> link_key = ResolveName(link);
  const std::optional<Text> target_key = Resolve(target);
  if (!link_key || !target_key) throw std::invalid_argument("AddWineFileLink: unusable path");
  // Only a link of that name gives way to the new one.
  if (NameTaken(link) && wine_file_links_.count(*link_key) == 0)
    throw std::invalid_argument("AddWineFileLink: the name is taken");
  AddFolder(u"\\\\?\\" + FolderPart(*link_key));
  wine_file_links_[*link_key] = *target_key;
}

SimFile* SimWindows::FileAt(const Text& key) {
  return const_cast<SimFile*>(static_cast<const SimWindows*>(this)->FileAt(key));
}

const SimFile* SimWindows::FileAt(const Text& key) const {
  auto file = files_.find(StoredName(key));
  return file == files_.end() ? nullptr : &file->second;
}

bool SimWindows::IsFileName(const Text& key) const {
  return files_.count(key) > 0 || second_names_.count(key) > 0;
}

const Text& SimWindows::StoredName(const Text& key) const {
  auto second = second_names_.find(key);
  return second == second_names_.end() ? key : second->second;
}

void SimWindows::RemoveName(const Text& key) {
  if (second_names_.erase(key) > 0) return;
  auto file = files_.find(key);
  if (file == files_.end()) return;
  // The file lives on under its next name, which keeps it from now on.
  auto next = std::find_if(second_names_.begin(), second_names_.end(),
                           [&key](const auto& name) { return name.second == key; });
  if (next != second_names_.end()) {
    const Text heir = next->first;
    second_names_.erase(next);
    for (auto& name : second_names_)
      if (name.second == key) name.second = heir;
    files_[heir] = std::move(file->second);
  }
  files_.erase(key);
}

bool SimWindows::RenameName(const Text& key, const Text& new_name) {
  const SimFile* file = FileAt(key);
  if (!IsFileName(key) || file == nullptr) return Failed(kErrorFileNotFound);
  // Windows renames a running program's file and a loaded library, which it
  // refuses to delete, but no file held open without delete sharing: one
  // another program locked, or one this program holds while it loads it.
  if (file->locked || held_files_.count(StoredName(key)) > 0) return Failed(kErrorSharingViolation);
  if (!ProgramMayChange(key)) return Failed(kErrorAccessDenied);
  const Text target = key.substr(0, key.rfind(u'\\') + 1) + FoldCase(new_name);
  if (target == key) return true;
  if (NameTaken(u"\\\\?\\" + target)) return Failed(kErrorAlreadyExists);
  if (auto second = second_names_.find(key); second != second_names_.end()) {
    const Text stored = second->second;
    second_names_.erase(second);
    second_names_[target] = stored;
  } else {
    auto node = files_.extract(key);
    node.key() = target;
    files_.insert(std::move(node));
    for (auto& name : second_names_)
      if (name.second == key) name.second = target;
    if (auto security = security_.extract(key)) {
      security.key() = target;
      security_.insert(std::move(security));
    }
  }
  // A program that runs from the file runs from its new name now.
  for (auto& moved : moved_images_)
    if (moved.second == key) moved.second = target;
  if (moved_images_.count(key) == 0) moved_images_[key] = target;
  Note(u"rename " + FinalForm(key) + u" to " + new_name);
  return true;
}

Text SimWindows::ImageKey(const Text& key) const {
  auto moved = moved_images_.find(key);
  return moved == moved_images_.end() ? key : moved->second;
}

bool SimWindows::NameTaken(const Text& path) const {
  const std::optional<Text> key = ResolveName(path);
  return key && (IsFileName(*key) || folders_.count(*key) > 0 || wine_file_links_.count(*key) > 0);
}
