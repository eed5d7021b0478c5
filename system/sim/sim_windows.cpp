#include "system/sim/sim_windows.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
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

int DefaultAnswer(uint32_t style) {
  static const int buttons[][3] = {{mb::IdOk, mb::IdOk, mb::IdOk},              // MB_OK
                                   {mb::IdOk, mb::IdCancel, mb::IdCancel},      // MB_OKCANCEL
                                   {mb::IdAbort, mb::IdRetry, mb::IdIgnore},    // MB_ABORTRETRYIGNORE
                                   {mb::IdYes, mb::IdNo, mb::IdCancel},         // MB_YESNOCANCEL
                                   {mb::IdYes, mb::IdNo, mb::IdNo},             // MB_YESNO
                                   {mb::IdRetry, mb::IdCancel, mb::IdCancel}};  // MB_RETRYCANCEL
  uint32_t kind = style & 0xF;
  if (kind > 5) kind = 0;
  uint32_t which = (style >> 8) & 0xF;
  if (which > 2) which = 0;
  return buttons[kind][which];
}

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

std::optional<Text> SimWindows::FinalPath(const Text& path) {
  std::optional<Text> key = FollowedKey(path);
  if (!key) return std::nullopt;
  // As Windows gives it: with the long-path prefix.
  if (StartsWith(*key, u"\\\\")) return u"\\\\?\\UNC\\" + key->substr(2);
  return u"\\\\?\\" + *key;
}

Text SimWindows::CurrentFolder() { return current_folder; }

bool SimWindows::HasFolder(const Text& path) const {
  std::optional<Text> key = Resolve(path);
  return key && folders_.count(*key) > 0;
}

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
  if (slash != Text::npos && slash > 2) AddFolder(u"\\\\?\\" + key->substr(0, slash));
  // A second name that is written anew becomes a file of its own.
  second_names_.erase(*key);
  files_[*key] = SimFile{bytes, read_only, false};
}

const SimFile* SimWindows::GetFile(const Text& path) const {
  std::optional<Text> key = Resolve(path);
  if (!key) return nullptr;
  // A link to a file reads as the file it leads to.
  if (auto link = file_links_.find(*key); link != file_links_.end()) key = link->second;
  return FileAt(*key);
}

SimFile* SimWindows::GetFile(const Text& path) {
  return const_cast<SimFile*>(static_cast<const SimWindows*>(this)->GetFile(path));
}

bool SimWindows::HasFile(const Text& path) const { return GetFile(path) != nullptr; }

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

std::vector<Text> SimWindows::CommandLineArguments() { return arguments; }
Text SimWindows::ModulePath() { return module_path; }
int32_t SimWindows::CurrentProcessId() { return own_process_id; }

void SimWindows::EndProcess(uint32_t code) { throw SimProcessEnded{code}; }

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
  if (!file || file->locked) return std::nullopt;
  return file->bytes;
}

uint32_t SimWindows::AnsiCodePage() { return code_page; }

uint32_t SimWindows::OemCodePage() { return oem_code_page; }

Text SimWindows::Decode(const std::string& bytes, uint32_t page) {
  if (page == 65001) return Utf8ToText(bytes);
  std::string from = "CP" + std::to_string(page);
  iconv_t converter = iconv_open("UTF-16LE", from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("code page unknown to iconv");
  Text out;
  out.reserve(bytes.size());
  std::string input = bytes;
  char* in = input.data();
  size_t in_left = input.size();
  while (in_left > 0) {
    char buffer[4096];
    char* outp = buffer;
    size_t out_left = sizeof buffer;
    size_t result = iconv(converter, &in, &in_left, &outp, &out_left);
    for (char* p = buffer; p + 1 < outp; p += 2)
      out.push_back(char16_t(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8)));
    if (result == size_t(-1) && errno != E2BIG) {
      // A byte the code page leaves undefined stands for itself, as Windows
      // does; the first byte of a pair whose second is missing for the
      // default character.
      out.push_back(errno == EINVAL ? u'?' : char16_t(static_cast<unsigned char>(*in)));
      ++in;
      --in_left;
    }
  }
  iconv_close(converter);
  return out;
}

std::string SimWindows::Encode(const Text& text, uint32_t page) {
  if (page == 65001) return TextToUtf8(text);
  std::string to = "CP" + std::to_string(page);
  iconv_t converter = iconv_open(to.c_str(), "UTF-16LE");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("code page unknown to iconv");
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    char input[2] = {char(unit & 0xFF), char(unit >> 8)};
    char* in = input;
    size_t in_left = sizeof input;
    char buffer[8];
    char* outp = buffer;
    size_t out_left = sizeof buffer;
    if (iconv(converter, &in, &in_left, &outp, &out_left) == size_t(-1)) {
      // A byte the code page leaves undefined was read as the character of
      // the same number and goes back as that byte; anything else the code
      // page lacks becomes its default character.
      const std::string byte(1, char(unit));
      out.push_back(unit < 0x100 && Decode(byte, page) == Text(1, unit) ? byte[0] : '?');
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
    } else {
      out.append(buffer, size_t(outp - buffer));
    }
  }
  iconv_close(converter);
  return out;
}

Text SimWindows::SystemUpper(const Text& text) { return FoldCase(text); }

Text SimWindows::TempPath() { return temp_path; }
Text SimWindows::SystemDirectory() { return system_directory; }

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

bool SimWindows::Is64BitProcess() { return process_is_64bit; }

std::optional<bool> SimWindows::QueryWow64() {
  if (!has_is_wow64_process) return std::nullopt;
  // Only a 32-bit process on 64-bit Windows runs under WOW64.
  return is_64bit_windows && !process_is_64bit;
}

bool SimWindows::FindRedirectionFunctions() {
  Note(u"find redirection functions");
  redirection_functions_found_ = has_is_wow64_process;  // the same systems have all three
  return redirection_functions_found_;
}

bool SimWindows::DisableFsRedirection(uint64_t& cookie) {
  Note(u"disable redirection");
  if (!is_64bit_windows || process_is_64bit) return false;
  cookie = redirection_off ? 1 : 0;
  redirection_off = true;
  return true;
}

bool SimWindows::RevertFsRedirection(uint64_t cookie) {
  if (!redirection_functions_found_) return false;
  Note(u"revert redirection");
  if (!is_64bit_windows || process_is_64bit) return false;
  redirection_off = cookie != 0;
  return true;
}

int SimWindows::ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) {
  if (HoldsNul(text) || HoldsNul(title)) throw TextHoldsNulError();
  SimBox box{owner, text, title, style, 0};
  if (answer) {
    box.answer = answer(box);
  } else if (!answers.empty()) {
    box.answer = answers.front();
    answers.pop_front();
  } else {
    box.answer = DefaultAnswer(style);
  }
  boxes.push_back(box);
  return box.answer;
}

void SimWindows::SetApplicationTitle(const Text& title) {
  application_title = title;
  application_titles.push_back(title);
}

Text SimWindows::ApplicationTitle() { return application_title; }

void SimWindows::CreateMainWindow() {
  window = SimWindow{};
  window.created = true;
}
void SimWindows::SetCaption(const Text& caption) { window.caption = caption; }
Text SimWindows::Caption() { return window.caption; }
int SimWindows::ScreenWidth() { return screen_width; }

void SimWindows::PlaceWindow(int left, int top) {
  window.centred = false;
  window.left = left;
  window.top = top;
  NoteWindowPosition();
}

void SimWindows::NoteWindowPosition() {
  bool on_screen = window.centred || (window.left < screen_width && window.top < screen_height &&
                                      window.left + window.client_width > 0);
  if (window.visible && on_screen) window.ever_on_screen = true;
}

void SimWindows::HideMainWindow() {
  window.visible = false;
  window.taskbar_button = false;
}

void SimWindows::RunMessageLoop(bool show, const std::function<void()>& on_shown) {
  if (show) {
    window.shown = window.visible = window.taskbar_button = true;
    NoteWindowPosition();
  }
  ++message_pumps;
  on_shown();
  // The sim's loop ends when the window has been closed; a window left open
  // would wait for the user forever, which a test must notice.
  if (!window.closed) throw std::logic_error("main window left open at the end of the run");
}

void SimWindows::CloseMainWindow() {
  window.closed = true;
  window.visible = false;
  window.taskbar_button = false;
}

void SimWindows::ProcessMessages() {
  ++message_pumps;
  Note(u"messages");
  // Looking at the queue hands the sent messages to their windows first.
  AnswerSentMessage();
}

void SimWindows::HandleSentMessages() {
  Note(u"sent messages");
  AnswerSentMessage();
}

void SimWindows::AnswerSentMessage() {
  if (!sent_message_waiting_) return;
  sent_message_waiting_ = false;
  ++sent_messages_answered;
}

bool SimWindows::Terminating() { return window.closed || quit_received; }

void SimWindows::Note(Text entry) {
  if (keep_log) log.push_back(std::move(entry));
}

void SimWindows::SetProgress(int position) {
  if (position == window.progress) return;
  Note(u"progress " + DecimalText(position));
  window.progress = position;
  window.progress_history.push_back(position);
}

// --- Files -------------------------------------------------------------------

bool SimWindows::RenameFile(const Text& path, const Text& new_name) {
  const std::optional<Text> key = ResolveName(path);
  if (!key) return Failed(kErrorPathNotFound);
  if (new_name.empty() || new_name.find_first_of(u"\\/:*?\"<>|") != Text::npos)
    return Failed(kErrorInvalidParameter);
  return RenameName(*key, new_name);
}

bool SimWindows::RemoveFile(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key) return Failed(kErrorPathNotFound);
  ++delete_attempts[*key];
  // Deleting a link to a file removes the link.
  if (file_links_.erase(*key) > 0) {
    link_owners_.erase(*key);
    Note(u"remove link " + path);
    return true;
  }
  const SimFile* file = FileAt(*key);
  if (!file) return Failed(kErrorFileNotFound);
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
    return IsFileName(image) && StoredName(image) == StoredName(*key);
  };
  if (!program_exited_ &&
      runs_from(StartsWith(module_path, u"\\\\") ? module_path : u"\\\\?\\" + module_path))
    return Failed(kErrorAccessDenied);
  for (SimProcess& process : processes) {
    if (!runs_from(process.exe_path)) continue;
    if (process.running) return Failed(kErrorAccessDenied);
    if (process.lingers > 0) {
      --process.lingers;
      return Failed(kErrorAccessDenied);
    }
  }
  RemoveName(*key);
  if (keep_log) Note(u"delete " + path);
  return true;
}

namespace {

uint32_t AttributesOf(const SimFile& file) {
  const uint32_t attributes =
      (file.read_only ? kAttributeReadOnly : 0) | (file.hidden ? kAttributeHidden : 0);
  return attributes == 0 ? kAttributeNormal : attributes;
}

}  // namespace

std::optional<uint32_t> SimWindows::ReadAttributes(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (key && file_links_.count(*key) > 0) return kAttributeReparsePoint;
  if (const SimFile* file = GetFile(path)) return AttributesOf(*file);
  if (key && links_.count(*key) > 0) return kAttributeFolder | kAttributeReparsePoint;
  if (key && folders_.count(*key) > 0) return kAttributeFolder;
  return std::nullopt;
}

bool SimWindows::WriteAttributes(const Text& path, uint32_t attributes) {
  SimFile* file = GetFile(path);
  if (!file) return false;
  file->read_only = (attributes & kAttributeReadOnly) != 0;
  file->hidden = (attributes & kAttributeHidden) != 0;
  return true;
}

namespace {

// What the paths inside a folder begin with; a root ends in "\" already,
// and is then the first key that begins so.
Text ChildPrefix(const Text& key) { return EndsWith(key, u"\\") ? key : key + u"\\"; }

}  // namespace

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

bool SimWindows::RemoveFolder(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key) return Failed(kErrorPathNotFound);
  if (links_.erase(*key) > 0) {
    folders_.erase(*key);
    Note(u"remove link " + path);
    return true;
  }
  // Windows refuses a folder that is not empty, and one that is a program's
  // current folder.
  if (folders_.count(*key) == 0) return Failed(kErrorFileNotFound);
  if (HasChildren(*key)) return Failed(kErrorDirNotEmpty);
  if (*key == FoldCase(current_folder)) return Failed(kErrorSharingViolation);
  if (!ProgramMayChange(*key)) return Failed(kErrorAccessDenied);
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
  if (link != links_.end()) key = link->second;
  if (folders_.count(*key) == 0) return std::nullopt;
  std::vector<FolderEntry> entries = {{u".", kAttributeFolder}, {u"..", kAttributeFolder}};
  for (FolderEntry& entry : ListKey(*key)) entries.push_back(std::move(entry));
  return entries;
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

std::optional<Text> SimWindows::ShortPathName(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key || (!IsFileName(*key) && folders_.count(*key) == 0)) return std::nullopt;
  // Asked with the long-path prefix, Windows answers with it.
  Text prefix_asked;
  Text plain = path;
  if (StartsWith(path, u"\\\\?\\UNC\\")) {
    prefix_asked = u"\\\\?\\UNC";
    plain = u"\\";
    plain.append(path, 7);
  } else if (StartsWith(path, u"\\\\?\\")) {
    prefix_asked = u"\\\\?\\";
    plain = path.substr(4);
  }
  const Text folded = FoldCase(plain);
  size_t longest = 0;
  Text result = plain;
  for (const auto& [long_form, short_form] : short_names) {
    const Text prefix = FoldCase(long_form);
    const bool begins = folded == prefix || (StartsWith(folded, prefix) && folded[prefix.size()] == u'\\');
    if (begins && prefix.size() > longest) {
      longest = prefix.size();
      result = short_form + plain.substr(prefix.size());
    }
  }
  if (prefix_asked == u"\\\\?\\UNC") result.erase(0, 1);
  return prefix_asked + result;
}

// --- Processes ---------------------------------------------------------------

SimProcess& SimWindows::StartProcess(const Text& exe_path) {
  SimProcess process;
  process.id = next_process_id_;
  next_process_id_ += 4;
  process.exe_path = exe_path;
  processes.push_back(process);
  return processes.back();
}

SimProcess* SimWindows::FindProcess(int32_t id) {
  for (SimProcess& process : processes)
    if (process.id == id) return &process;
  return nullptr;
}

bool SimWindows::ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated,
                            bool want_process, ProcessHandle& process) {
  if (HoldsNul(file) || HoldsNul(parameters)) throw TextHoldsNulError();
  return Launch(SimStart{file, parameters, show, elevated, want_process, false, u""}, process);
}

bool SimWindows::Launch(const SimStart& start, ProcessHandle& process) {
  process = 0;
  starts.push_back(start);
  starts.back().held_files.assign(held_files_.begin(), held_files_.end());
  Note((start.plain_open ? u"open " : u"start ") + start.file + u" " + start.parameters);
  if (start.elevated && declines_elevation) {
    Note(u"elevation declined");
    return Failed(kErrorCancelled);
  }
  SimStartScript script;
  if (start_script) {
    script = start_script(start);
  } else {
    script.refused = !FileExists(start.file);
  }
  if (script.refused) return Failed(kErrorFileNotFound);
  // A batch file runs in the command interpreter; its own file is not held.
  const Text extension = AsciiUpper(start.file.substr(std::min(start.file.size(), start.file.rfind(u'.'))));
  const bool batch = extension == u".BAT" || extension == u".CMD";
  SimProcess& started = StartProcess(batch ? system_directory + u"\\cmd.exe" : start.file);
  started.messages_before_end = script.messages_before_end;
  started.close_requested_meanwhile = script.close_requested_meanwhile;
  started.quit_meanwhile = script.quit_meanwhile;
  started.sends_to_all_windows = script.sends_to_all_windows;
  started.exit_code = script.exit_code;
  const int32_t id = started.id;
  if (script.no_process) {
    started.running = false;
    return true;
  }
  if (start.want_process) {
    process = next_handle_++;
    handles_[process] = id;
    ++open_process_handles;
    if (script.wait_fails) handles_[process] = -1;
  }
  return true;
}

// The process behind a handle that is waited on; nullptr when the wait
// fails.
SimProcess* SimWindows::WaitedFor(ProcessHandle handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) throw std::logic_error("wait on a process handle that is not open");
  if (sent_message_waiting_) {
    // Windows would keep both waiting for ever; a test must not.
    throw std::logic_error(
        "hang: the program waits for a process that waits for the program's answer to a message it sent");
  }
  return FindProcess(it->second);
}

bool SimWindows::SendsToAllWindowsNow(SimProcess& process) {
  if (!process.sends_to_all_windows) return false;
  process.sends_to_all_windows = false;
  sent_message_waiting_ = true;
  Note(u"message sent to every window");
  return true;
}

WaitResult SimWindows::WaitForProcessOrSentMessage(ProcessHandle handle) {
  SimProcess* process = WaitedFor(handle);
  if (!process) return WaitResult::Failed;
  Note(u"wait for sent messages");
  if (!process->running) return WaitResult::Ended;
  if (SendsToAllWindowsNow(*process)) return WaitResult::MessageArrived;
  // Posted messages, input and close requests do not wake this wait.
  process->running = false;
  return WaitResult::Ended;
}

WaitResult SimWindows::WaitForProcessOrMessage(ProcessHandle handle) {
  SimProcess* process = WaitedFor(handle);
  if (!process) return WaitResult::Failed;
  if (!process->running) return WaitResult::Ended;
  if (process->messages_before_end > 0) {
    --process->messages_before_end;
    return WaitResult::MessageArrived;
  }
  if (SendsToAllWindowsNow(*process)) return WaitResult::MessageArrived;
  if (process->close_requested_meanwhile) {
    // The close box was clicked; the window ignores the request.
    process->close_requested_meanwhile = false;
    ++window.close_requests;
    return WaitResult::MessageArrived;
  }
  if (process->quit_meanwhile) {
    // The program is told to quit; the process goes on running.
    process->quit_meanwhile = false;
    quit_received = true;
    return WaitResult::MessageArrived;
  }
  process->running = false;
  return WaitResult::Ended;
}

std::optional<uint32_t> SimWindows::ProcessExitCode(ProcessHandle handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) throw std::logic_error("exit code of a process handle that is not open");
  SimProcess* process = FindProcess(it->second);
  if (!process) return std::nullopt;
  return process->running ? kStillActive : process->exit_code;
}

void SimWindows::CloseProcess(ProcessHandle handle) {
  if (handles_.erase(handle) == 0) throw std::logic_error("a process handle closed twice");
  --open_process_handles;
}

std::optional<std::vector<ProcessEntry>> SimWindows::ListProcesses() {
  if (process_list_fails) return std::nullopt;
  std::vector<ProcessEntry> list;
  for (const SimProcess& process : processes)
    if (process.running) list.push_back({process.id, FileNamePart(process.exe_path), process.parent_id});
  return list;
}

bool SimWindows::EndProcessById(int32_t process_id, uint32_t exit_code) {
  Note(u"end process " + DecimalText(process_id));
  SimProcess* process = FindProcess(process_id);
  if (!process || !process->running) return Failed(kErrorInvalidParameter);
  if (process->refuses_to_end) return Failed(kErrorAccessDenied);
  process->running = false;
  process->exit_code = exit_code;
  return true;
}

std::optional<Text> SimWindows::ProcessImagePath(int32_t process_id) {
  const SimProcess* process = FindProcess(process_id);
  if (!process || !process->running || process->hides_image_path) return std::nullopt;
  return process->exe_path;
}

std::optional<std::vector<FileHolder>> SimWindows::FileHolders(const Text& path) {
  ++holder_queries;
  if (restart_manager_fails) return std::nullopt;
  const SimFile* file = GetFile(path);
  return file ? file->holders : std::vector<FileHolder>{};
}

// --- Named locks -------------------------------------------------------------

SimProcess& SimWindows::HoldNamedLock(const Text& name, const Text& exe_path, const Sid& owner) {
  SimProcess& holder = StartProcess(exe_path);
  named_locks[name] = SimLock{holder.id, owner};
  return holder;
}

bool SimWindows::NamedLockHeld(const Text& name) {
  auto lock = named_locks.find(name);
  if (lock == named_locks.end() || lock->second.holder == 0) return false;
  if (lock->second.holder == own_process_id) return true;
  const SimProcess* holder = FindProcess(lock->second.holder);
  return holder != nullptr && holder->running;
}

LockOutcome SimWindows::TakeNamedLock(const Text& name, LockKeeping keeping) {
  Note((keeping == LockKeeping::UntilProcessEnds ? u"take lock " : u"look at lock ") + name);
  auto lock = named_locks.find(name);
  if (lock != named_locks.end()) {
    if (lock->second.shuts_out) {
      Failed(kErrorAccessDenied);
      return LockOutcome::Refused;
    }
    const Sid& owner = lock->second.owner;
    if (!IsTrustedPrincipal(owner) && owner != user_sid) return LockOutcome::MadeByAnother;
    if (NamedLockHeld(name)) return LockOutcome::Held;
  }
  // Free, or given up by a holder that ended: taken. A look gives it back
  // at once, and a lock nobody holds open is gone.
  if (keeping == LockKeeping::UntilProcessEnds)
    named_locks[name] = SimLock{own_process_id, lock != named_locks.end() ? lock->second.owner : user_sid};
  return LockOutcome::Taken;
}

// --- Named events ------------------------------------------------------------

bool SimWindows::MakeNamedEvent(const Text& name) {
  Note(u"make event " + name);
  if (named_events.count(name) > 0) return Failed(kErrorAlreadyExists);
  named_events[name] = SimEvent{own_process_id, false};
  return true;
}

std::optional<bool> SimWindows::NamedEventIsSet(const Text& name) {
  Note(u"look at event " + name);
  auto event = named_events.find(name);
  if (event == named_events.end() || event->second.maker != own_process_id) return std::nullopt;
  return event->second.set;
}

bool SimWindows::SetNamedEvent(const Text& name) {
  Note(u"set event " + name);
  auto event = named_events.find(name);
  if (event == named_events.end()) return Failed(kErrorFileNotFound);
  event->second.set = true;
  return true;
}

// --- Broadcasts --------------------------------------------------------------

void SimWindows::BroadcastFontChange() { Note(u"broadcast font change"); }

void SimWindows::BroadcastSettingChange(const Text& area, uint32_t timeout_ms) {
  Note(u"broadcast setting change " + area + u" " + DecimalText(timeout_ms));
}

// --- The run's log -------------------------------------------------------------

bool SimWindows::Failed(uint32_t code) {
  last_error = code;
  return false;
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
