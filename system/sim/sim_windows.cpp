// The simulated machine itself: its making, the run of the program on it,
// its log, and the resolution and storage of paths that every area of the
// platform shares.
#include "system/sim/sim_windows.h"

#include <stdexcept>

#include "system/paths.h"
#include "system/registry.h"

namespace {

constexpr size_t kMaxPlainPath = 259;

bool IsAbsolute(TextView path) {
  return StartsWith(path, u"\\\\") ||
         (path.size() >= 3 && path[0] != u'\\' && path[1] == u':' && path[2] == u'\\');
}

// Splits at "\" and resolves "." and ".." the way Windows does for a path
// without the long-path prefix.
Text Normalise(TextView path) {
  Text root;
  TextView rest = path;
  if (StartsWith(path, u"\\\\")) {
    root = u"\\\\";
    rest = path.substr(2);
  } else if (path.size() >= 2 && path[0] != u'\\' && path[1] == u':') {
    root = Text(path.substr(0, 2));
    rest = path.substr(2);
  }
  std::vector<Text> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(u'\\', start);
    if (end == TextView::npos) end = rest.size();
    Text part(rest.substr(start, end - start));
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      // A name that a "\" follows loses one trailing dot (its blanks stay).
      if (end < rest.size() && part.back() == u'.') part.pop_back();
      if (!part.empty()) parts.push_back(part);
    }
    start = end + 1;
  }
  Text out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || root != u"\\\\") out += u"\\";
    out += parts[i];
  }
  if (out.size() == 2 && out[1] == u':') out += u"\\";
  return out;
}

// What the paths inside a folder begin with; a root ends in "\" already,
// and is then the first key that begins so.
Text ChildPrefix(const Text& key) { return EndsWith(key, u"\\") ? key : key + u"\\"; }

}  // namespace

SimWindows::SimWindows() {
  const Text profile = u"C:\\Users\\User";
  const Text start_menu = profile + u"\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
  const Text common_start_menu = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
  shell_folders = {{0x02, start_menu + u"\\Programs"},
                   {0x05, profile + u"\\Documents"},
                   {0x07, start_menu + u"\\Programs\\Startup"},
                   {0x0B, start_menu},
                   {0x0D, profile + u"\\Music"},
                   {0x0E, profile + u"\\Videos"},
                   {0x10, profile + u"\\Desktop"},
                   {0x16, common_start_menu},
                   {0x17, common_start_menu + u"\\Programs"},
                   {0x18, common_start_menu + u"\\Programs\\Startup"},
                   {0x19, u"C:\\Users\\Public\\Desktop"},
                   {0x1A, profile + u"\\AppData\\Roaming"},
                   {0x1C, profile + u"\\AppData\\Local"},
                   {0x23, u"C:\\ProgramData"},
                   {0x24, u"C:\\Windows"},
                   {0x25, u"C:\\Windows\\system32"},
                   {0x26, u"C:\\Program Files (x86)"},
                   {0x27, profile + u"\\Pictures"},
                   {0x28, profile},
                   {0x29, u"C:\\Windows\\SysWOW64"},
                   {0x2A, u"C:\\Program Files (x86)"},
                   {0x2B, u"C:\\Program Files (x86)\\Common Files"},
                   {0x2C, u"C:\\Program Files (x86)\\Common Files"},
                   {0x2E, u"C:\\Users\\Public\\Documents"},
                   {0x35, u"C:\\Users\\Public\\Music"},
                   {0x36, u"C:\\Users\\Public\\Pictures"},
                   {0x37, u"C:\\Users\\Public\\Videos"}};
  known_folders = {{kUserProfilesFolderId, u"C:\\Users"},
                   {kDownloadsFolderId, profile + u"\\Downloads"},
                   {kPublicFolderId, u"C:\\Users\\Public"},
                   {kPublicDownloadsFolderId, u"C:\\Users\\Public\\Downloads"}};
  for (const auto& [number, folder] : shell_folders) AddFolder(folder);
  for (const auto& [id, folder] : known_folders) AddFolder(folder);
  AddFolder(u"C:\\Program Files\\Common Files");
  AddFolder(u"C:\\Users\\User\\AppData\\Local\\Temp");
  AddFolder(u"C:\\Windows\\Temp");
  folders_.insert(u"C:\\");  // the system drive's root
  AddKey(RegistryRoot::CurrentUser, SimView::Bits64,
         u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");

  // Where Windows keeps the Program Files folders: each registry view names
  // those of its own bitness first.
  const Text program_files = u"C:\\Program Files";
  const Text program_files_x86 = u"C:\\Program Files (x86)";
  for (SimView view : {SimView::Bits64, SimView::Bits32}) {
    const Text& own = view == SimView::Bits64 ? program_files : program_files_x86;
    const std::pair<const char16_t*, Text> values[] = {
        {u"ProgramFilesDir", own},
        {u"ProgramFilesDir (x86)", program_files_x86},
        {u"ProgramW6432Dir", program_files},
        {u"CommonFilesDir", own + u"\\Common Files"},
        {u"CommonFilesDir (x86)", program_files_x86 + u"\\Common Files"},
        {u"CommonW6432Dir", program_files + u"\\Common Files"}};
    for (const auto& [name, folder] : values)
      SetValue(RegistryRoot::LocalMachine, view, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", name,
               TextValue(kRegSz, folder));
  }
}

uint32_t SimWindows::RunProgram(std::vector<Text> args, Platform* through) {
  arguments = std::move(args);
  ended_at_once = false;
  program_exited_ = false;
  // The program starts from the file at its path, whatever was renamed.
  if (const std::optional<Text> module = Resolve(module_path)) moved_images_.erase(*module);
  quit_received = false;
  sent_message_waiting_ = false;
  SetPlatform(through != nullptr ? through : this);
  uint32_t code = 0;
  try {
    if (program_entry == nullptr) throw std::logic_error("no program handed to the machine");
    code = uint32_t(program_entry());
  } catch (const SimProcessEnded& end) {
    ended_at_once = true;
    code = end.code;
  }
  // The process has ended: Windows gives back the locks it held, and a lock
  // nobody else has open goes with them.
  std::erase_if(named_locks, [this](const auto& lock) { return lock.second.holder == own_process_id; });
  std::erase_if(named_events, [this](const auto& event) { return event.second.maker == own_process_id; });
  return code;
}

void SimWindows::Note(Text entry) {
  if (keep_log) log.push_back(std::move(entry));
}

bool SimWindows::Failed(uint32_t code) {
  last_error = code;
  return false;
}

std::optional<Text> SimWindows::Resolve(const Text& path) const {
  std::optional<Text> key = ResolveName(path);
  if (!key) return key;
  // A link to a file leads to that file, as Wine follows a Unix link.
  if (auto link = wine_file_links_.find(*key); link != wine_file_links_.end()) return link->second;
  return key;
}

std::optional<Text> SimWindows::ResolveName(const Text& path) const {
  // As Windows' own calls: a path is a NUL-terminated string there.
  if (HoldsNul(path)) throw TextHoldsNulError();
  if (StartsWith(path, u"\\\\?\\UNC\\")) return WithLongNames(FoldCase(u"\\\\" + path.substr(8)));
  if (StartsWith(path, u"\\\\?\\")) return WithLongNames(FoldCase(path.substr(4)));
  // A drive's device path is read like the drive's own path.
  if (StartsWith(path, u"\\\\.\\") && path.size() >= 6 && path[5] == u':') return ResolveName(path.substr(4));
  if (path.empty() || path.size() > kMaxPlainPath) return std::nullopt;
  Text full = path;
  for (auto& c : full)
    if (c == u'/') c = u'\\';
  if (!IsAbsolute(full)) {
    if (full[0] == u'\\') {
      full = current_folder.substr(0, 2) + full;
    } else if (full.size() >= 2 && full[1] == u':') {
      // "C:name": from the current folder when it lies on that drive, else
      // from the drive's root (the machine keeps no other drive's folder).
      const bool same_drive = EqualIgnoringCase(current_folder.substr(0, 2), TextView(full).substr(0, 2));
      full = (same_drive ? current_folder : full.substr(0, 2)) + u"\\" + full.substr(2);
    } else {
      full = current_folder + u"\\" + full;
    }
  }
  const bool ends_in_backslash = full.back() == u'\\';
  full = Normalise(full);
  // Windows drops the trailing dots and blanks of the last name, unless a
  // "\" follows it.
  if (!ends_in_backslash) {
    while (!full.empty() && (full.back() == u'.' || full.back() == u' ')) full.pop_back();
    if (full.size() > 3 && full.back() == u'\\') full.pop_back();
  }
  if (full.size() > kMaxPlainPath) return std::nullopt;
  return ThroughLinks(WithLongNames(FoldCase(full)));
}

Text SimWindows::WithLongNames(Text key) const {
  // A short form names what its long form names: the longest one that
  // begins the path is replaced.
  if (short_names.empty()) return key;
  size_t longest = 0;
  Text result = key;
  for (const auto& [long_form, short_form] : short_names) {
    const Text prefix = FoldCase(short_form);
    const bool begins = key == prefix || (StartsWith(key, prefix) && key[prefix.size()] == u'\\');
    if (begins && prefix.size() > longest) {
      longest = prefix.size();
      result = FoldCase(long_form) + key.substr(prefix.size());
    }
  }
  return result;
}

Text SimWindows::ThroughLinks(Text key) const {
  // A link inside a link's target is followed too; a link to itself would
  // loop, so the number of steps is bounded.
  for (size_t step = 0; step <= links_.size() && !links_.empty(); ++step) {
    bool replaced = false;
    for (const auto& [link, target] : links_) {
      if (key.size() > link.size() && StartsWith(key, link) && key[link.size()] == u'\\') {
        key = target + key.substr(link.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) break;
  }
  return key;
}

std::optional<Text> SimWindows::FollowedKey(const Text& path) const {
  std::optional<Text> key = Resolve(path);
  if (!key) return std::nullopt;
  // Resolve follows links on the way; a link at the end is followed here,
  // and so is one its target leads through.
  for (size_t step = 0; step <= links_.size(); ++step) {
    auto link = links_.find(*key);
    if (link == links_.end()) break;
    key = ThroughLinks(link->second);
  }
  if (auto file_link = file_links_.find(*key); file_link != file_links_.end()) key = file_link->second;
  if ((folders_.count(*key) == 0 && !IsFileName(*key)) || links_.count(*key) > 0) return std::nullopt;
  return key;
}

// As Windows gives a final path: with the long-path prefix.
Text SimWindows::FinalForm(const Text& key) {
  return StartsWith(key, u"\\\\") ? u"\\\\?\\UNC\\" + key.substr(2) : u"\\\\?\\" + key;
}

uint32_t SimWindows::AttributesOf(const SimFile& file) {
  const uint32_t attributes =
      (file.read_only ? kAttributeReadOnly : 0) | (file.hidden ? kAttributeHidden : 0);
  return attributes == 0 ? kAttributeNormal : attributes;
}

bool SimWindows::HasChildren(const Text& key) const {
  const Text prefix = ChildPrefix(key);
  auto file = files_.lower_bound(prefix);
  if (file != files_.end() && StartsWith(file->first, prefix)) return true;
  auto folder = folders_.upper_bound(prefix);
  if (folder != folders_.end() && StartsWith(*folder, prefix)) return true;
  std::vector<FolderEntry> others;
  AddOtherNames(prefix, others);
  return !others.empty();
}

std::vector<FolderEntry> SimWindows::ListKey(const Text& key) const {
  // Names come back case folded: the machine keeps no other form.
  std::vector<FolderEntry> entries;
  const Text prefix = ChildPrefix(key);
  auto direct_name = [&](const Text& child) -> std::optional<Text> {
    Text name = child.substr(prefix.size());
    if (name.find(u'\\') != Text::npos) return std::nullopt;
    return name;
  };
  for (auto it = folders_.upper_bound(prefix); it != folders_.end() && StartsWith(*it, prefix); ++it) {
    if (std::optional<Text> name = direct_name(*it)) {
      const bool is_link = links_.count(*it) > 0;
      entries.push_back({*name, kAttributeFolder | (is_link ? kAttributeReparsePoint : 0)});
    }
  }
  for (auto it = files_.lower_bound(prefix); it != files_.end() && StartsWith(it->first, prefix); ++it)
    if (std::optional<Text> name = direct_name(it->first))
      entries.push_back({*name, AttributesOf(it->second)});
  for (auto it = file_links_.lower_bound(prefix); it != file_links_.end() && StartsWith(it->first, prefix);
       ++it)
    if (std::optional<Text> name = direct_name(it->first)) entries.push_back({*name, kAttributeReparsePoint});
  AddOtherNames(prefix, entries);
  return entries;
}

void SimWindows::AddOtherNames(const Text& prefix, std::vector<FolderEntry>& entries) const {
  const auto add = [&](const std::map<Text, Text>& names) {
    for (auto it = names.lower_bound(prefix); it != names.end() && StartsWith(it->first, prefix); ++it) {
      const Text name = it->first.substr(prefix.size());
      const SimFile* file = FileAt(it->second);
      // A link whose file is missing still stands in the folder.
      if (name.find(u'\\') == Text::npos)
        entries.push_back({name, file ? AttributesOf(*file) : kAttributeNormal});
    }
  };
  add(second_names_);
  add(wine_file_links_);
}

bool SimWindows::CanCreateFile(const Text& key) {
  const size_t slash = key.rfind(u'\\');
  if (slash == Text::npos) return false;
  const Text folder = key.substr(0, slash);
  return FolderExists(u"\\\\?\\" + folder) && refusing_new_files_.count(folder) == 0 && ProgramMayChange(key);
}
