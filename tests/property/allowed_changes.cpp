#include "tests/property/allowed_changes.h"

#include <algorithm>

namespace {

constexpr TextView kSeparator = u"*?";
constexpr size_t kLongestPlainPath = 259;

// The entries of a numbered list by index, in ascending order: the keys
// "0", "1", ... up to the bound that the section's last key gives, the
// first of each.
std::map<int64_t, Text> ListEntries(const Scenario& scenario, TextView section) {
  std::vector<const ConfigLine*> lines;
  for (const ConfigLine& line : scenario.config)
    if (EqualIgnoringCase(line.section, section)) lines.push_back(&line);
  std::map<int64_t, Text> entries;
  if (lines.empty()) return entries;
  const std::optional<int32_t> last = ParseWholeNumber(lines.back()->key);
  const int64_t bound = last ? *last : static_cast<int64_t>(lines.size()) - 1;
  for (const ConfigLine* line : lines) {
    const std::optional<int32_t> index = ParseWholeNumber(line->key);
    if (index && *index >= 0 && *index <= bound && DecimalText(*index) == line->key)
      entries.try_emplace(*index, line->value);
  }
  return entries;
}

// The form the program hands to the file system: a path of 260 characters
// or more with the long-path prefix.
Text LongForm(const Text& path) {
  if (path.size() <= kLongestPlainPath || StartsWith(path, u"\\\\?")) return path;
  if (StartsWith(path, u"\\\\")) return u"\\\\?\\UNC" + path.substr(1);
  return u"\\\\?\\" + path;
}

std::vector<Text> Fields(TextView entry) {
  std::vector<Text> fields;
  size_t start = 0;
  for (size_t at = entry.find(kSeparator); at != TextView::npos; at = entry.find(kSeparator, start)) {
    fields.emplace_back(entry.substr(start, at - start));
    start = at + kSeparator.size();
  }
  // A separator at the very end adds no field.
  if (start < entry.size()) fields.emplace_back(entry.substr(start));
  return fields;
}

bool IsTrue(const std::optional<Text>& value, bool default_value) {
  if (!value) return default_value;
  const std::optional<int32_t> number = ParseWholeNumber(*value);
  return number ? *number != 0 : default_value;
}

bool AtOrBelow(const Text& key, const Text& root) {
  return key == root || (key.size() > root.size() && StartsWith(key, root) && key[root.size()] == u'\\');
}

// A drive or share root as the machine stores it: "C:\" or "\\server\share".
bool IsRootKey(const Text& key) {
  if (key.size() <= 3 && key.size() >= 2 && key[1] == u':') return true;
  if (!StartsWith(key, u"\\\\")) return false;
  return std::count(key.begin() + 2, key.end(), u'\\') <= 1;
}

Text FileName(const Text& path) {
  const size_t at = path.find_last_of(u"\\/:");
  return at == Text::npos ? path : path.substr(at + 1);
}

// A registry text value as Windows stores it: UTF-16 with a closing NUL.
RegistryValue TextData(uint32_t type, const Text& text) {
  RegistryValue value{type, {}};
  for (char16_t c : text) {
    value.data.push_back(static_cast<char>(c & 0xFF));
    value.data.push_back(static_cast<char>(c >> 8));
  }
  value.data.append(2, '\0');
  return value;
}

std::optional<Text> TextOf(const RegistryValue& value) {
  if (value.type != kRegSz && value.type != kRegExpandSz) return std::nullopt;
  Text text;
  for (size_t at = 0; at + 1 < value.data.size(); at += 2) {
    const auto c = static_cast<char16_t>(static_cast<uint8_t>(value.data[at]) |
                                         (static_cast<uint8_t>(value.data[at + 1]) << 8));
    if (c == u'\0') break;
    text.push_back(c);
  }
  return text;
}

// A ";" list without one item, by the rules of the "U" entry; nullopt when
// the item is not in it.
std::optional<Text> ListWithout(Text list, const Text& item) {
  if (!list.empty() && list.back() != u';') list += u';';
  if (!list.empty() && list.front() != u';') list.insert(0, 1, u';');
  const Text find = u";" + item + u";";
  const size_t at = AsciiUpper(list).find(AsciiUpper(find));
  if (at == Text::npos) return std::nullopt;
  list = list.substr(0, at) + u";" + list.substr(at + find.size());
  auto trim_once = [&list] {
    if (!list.empty() && list.front() == u';') list.erase(0, 1);
    if (!list.empty() && list.back() == u';') list.pop_back();
  };
  trim_once();
  const size_t doubled = list.find(u";;");
  if (doubled != Text::npos) list.erase(doubled, 1);
  trim_once();
  return list;
}

// Variables that Windows sets itself: an entry may take one item out of
// them, never delete or overwrite them.
bool IsWindowsVariable(const Text& name) {
  static const TextView kNames[] = {
      u"Path",         u"PATHEXT", u"ComSpec",     u"SystemRoot",           u"windir",    u"TEMP", u"TMP",
      u"PSModulePath", u"OS",      u"USERPROFILE", u"NUMBER_OF_PROCESSORS", u"DriverData"};
  for (TextView known : kNames)
    if (EqualIgnoringCase(name, known)) return true;
  return StartsWith(AsciiUpper(name), u"PROCESSOR_");
}

// An INI file without the line of a key: its first occurrence in the first
// section of that name, with the line's end. nullopt when it has none.
// Lines end at CR LF, CR or LF; characters below 33 around a line do not
// count; ";" lines are comments; a section opened again is ignored.
std::optional<std::string> IniWithout(const std::string& bytes, const Text& section, const Text& key) {
  size_t unit = 1;
  size_t start = 0;
  bool big_endian = false;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    start = 3;
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    unit = 2;
    start = 2;
  } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    unit = 2;
    start = 2;
    big_endian = true;
  }
  auto at = [&](size_t offset) -> char16_t {
    if (unit == 1) return static_cast<char16_t>(static_cast<uint8_t>(bytes[offset]));
    const auto first = static_cast<uint8_t>(bytes[offset]);
    const auto second = static_cast<uint8_t>(bytes[offset + 1]);
    return static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  };
  std::set<Text> opened;
  bool in_section = false;
  for (size_t begin = start; begin + unit <= bytes.size();) {
    Text line;
    size_t end = begin;
    while (end + unit <= bytes.size() && at(end) != u'\r' && at(end) != u'\n') {
      line.push_back(at(end));
      end += unit;
    }
    size_t next = end;
    if (next + unit <= bytes.size() && at(next) == u'\r') next += unit;
    if (next + unit <= bytes.size() && at(next) == u'\n' && (next == end || at(end) == u'\r')) next += unit;
    if (next == end) next = bytes.size();

    Text trimmed = line;
    while (!trimmed.empty() && trimmed.front() < 33) trimmed.erase(0, 1);
    while (!trimmed.empty() && trimmed.back() < 33) trimmed.pop_back();
    if (!trimmed.empty() && trimmed[0] != u';') {
      if (trimmed.front() == u'[' && trimmed.back() == u']') {
        Text name = trimmed.substr(1, trimmed.size() - 2);
        while (!name.empty() && name.front() < 33) name.erase(0, 1);
        while (!name.empty() && name.back() < 33) name.pop_back();
        in_section = opened.insert(FoldCase(name)).second && EqualIgnoringCase(name, section);
      } else if (in_section) {
        Text name = trimmed.substr(0, trimmed.find(u'='));
        while (!name.empty() && name.back() < 33) name.pop_back();
        if (EqualIgnoringCase(name, key)) return bytes.substr(0, begin) + bytes.substr(next);
      }
    }
    begin = next;
  }
  return std::nullopt;
}

}  // namespace

AllowedChanges::AllowedChanges(const Scenario& scenario, SimWindows& before, bool calls_may_fail)
    : scenario_(scenario), before_(before) {
  for (const Text& folder : scenario.protected_folders) {
    if (std::optional<Text> key = before_.Resolve(folder)) protected_folders_.push_back(*key);
    if (std::optional<Text> final_path = before_.FinalPath(folder))
      protected_folders_.push_back(final_path->substr(4));
  }
  for (const MachineItem& key : scenario.protected_keys)
    if (std::optional<Text> stored = before_.StoredPath(key.root, key.view, key.path))
      protected_keys_.push_back(*stored);
  for (std::vector<Text>* list : {&protected_folders_, &protected_keys_}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }

  // The installation folder is settled before any command runs.
  const Text install_dir = GeneralValue(scenario, u"InstallDir").value_or(Text());
  const Text program_folder = FolderPart(scenario.module_path);
  install_dirs_ = {before_.FolderExists(LongForm(install_dir)) ? install_dir : program_folder};
  if (calls_may_fail) install_dirs_.push_back(program_folder);

  // A command before the removal may change the current folder, against
  // which every relative path of the removal is resolved.
  for (const auto& [index, entry] : ListEntries(scenario, u"ExecBeforeUninstall")) {
    const std::vector<Text> fields = Fields(entry);
    if (fields.size() < 5 || !EqualIgnoringAsciiCase(fields[0], u"SetCurrentDir") || fields[1].empty())
      continue;
    Text folder = fields[1];
    folder.erase(std::remove(folder.begin(), folder.end(), u'"'), folder.end());
    if (before_.FolderExists(folder))
      if (std::optional<Text> key = before_.Resolve(folder)) before_.current_folder = *key;
  }

  AllowFiles();
  AllowFolders();
  AllowFullRemoval();
  AllowRegistry();
  AllowEnvironment();
  AllowComponents();
  AllowIniValues();
  AllowProcesses();
  AllowLeftBehind();
}

// Where a path leads, as the machine stores it, reached as the program
// reaches it.
std::optional<Text> AllowedChanges::Where(const Text& path) const { return before_.Resolve(LongForm(path)); }

// A drive root, a protected folder, or a folder that holds one.
bool AllowedChanges::IsProtectedFolderKey(const Text& key) const {
  if (IsRootKey(key)) return true;
  return std::any_of(protected_folders_.begin(), protected_folders_.end(),
                     [&key](const Text& folder) { return AtOrBelow(folder, key); });
}

bool AllowedChanges::MayGoAsTree(const Text& path) const {
  if (path.size() < 4) return false;
  const std::optional<Text> key = Where(path);
  if (!key || !before_.FolderExists(LongForm(path))) return false;
  if (IsProtectedFolderKey(*key)) return false;
  const std::optional<Text> final_path = before_.FinalPath(LongForm(path));
  return !final_path || !IsProtectedFolderKey(final_path->substr(4));
}

// The folder, its link when it is one, and everything below where it leads.
void AllowedChanges::AllowTree(const Text& path) {
  if (std::optional<Text> key = Where(path)) trees_.push_back(*key);
  if (std::optional<Text> final_path = before_.FinalPath(LongForm(path)))
    trees_.push_back(final_path->substr(4));
}

void AllowedChanges::AllowFiles() {
  for (const auto& [index, entry] : ListEntries(scenario_, u"Files")) {
    if (entry.empty()) continue;
    if (std::optional<Text> key = Where(entry)) {
      exact_.insert({SimChangeKind::FileRemoved, *key, u""});
      exact_.insert({SimChangeKind::AttributesChanged, *key, u""});
    }
    const Text name = FileName(entry);
    if (EndsWith(AsciiUpper(name), u".EXE")) ended_programs_.insert(FoldCase(name));
  }
}

void AllowedChanges::AllowFolders() {
  for (const auto& [index, entry] : ListEntries(scenario_, u"Folders")) {
    const std::optional<Text> key = Where(entry);
    if (entry.empty() || !key || IsProtectedFolderKey(*key)) continue;
    exact_.insert({SimChangeKind::FolderRemoved, *key, u""});
    exact_.insert({SimChangeKind::LinkRemoved, *key, u""});
  }
}

void AllowedChanges::AllowFullRemoval() {
  // The alternative method's one command removes the installation folder's
  // tree in any run.
  for (const Text& install_dir : install_dirs_)
    if (IsTrue(GeneralValue(scenario_, u"AltMethod"), false) && MayGoAsTree(install_dir))
      AllowTree(install_dir);
  if (!IsTrue(GeneralValue(scenario_, u"UninstallFull"), false)) return;
  // The program group: a folder inside a Start Menu's Programs folder.
  const Text group = GeneralValue(scenario_, u"ProgramGroupDir").value_or(Text());
  const std::optional<Text> group_key = Where(group);
  if (!group.empty() && before_.FolderExists(group) && group_key &&
      Contains(*group_key, u"\\START MENU\\PROGRAMS\\") && MayGoAsTree(group))
    AllowTree(group);
  for (const Text& install_dir : install_dirs_)
    if (MayGoAsTree(install_dir)) AllowTree(install_dir);
}

void AllowedChanges::AllowRegistry() {
  const bool use_64bit_view = IsTrue(GeneralValue(scenario_, u"x64"), false);
  struct Parsed {
    RegistryRoot root;
    SimView view;
    Text key;
    Text rest;  // after "*?" for a value entry
  };
  // View code, root name, key path with one trailing "\" dropped; nothing
  // for an entry that names no key.
  auto parse = [&](const Text& entry, bool value_entry) -> std::optional<Parsed> {
    const size_t slash = entry.find(u'\\');
    if (slash == Text::npos) return std::nullopt;
    Parsed parsed{};
    switch (entry[0]) {
      case u'D':
        parsed.view = use_64bit_view ? SimView::Bits64 : SimView::Bits32;
        break;
      case u'3':
        parsed.view = SimView::Bits32;
        break;
      case u'6':
        parsed.view = SimView::Bits64;
        break;
      default:
        return std::nullopt;
    }
    const Text root = AsciiUpper(entry.substr(1, slash - 1));
    if (root == u"HKEY_CURRENT_USER")
      parsed.root = RegistryRoot::CurrentUser;
    else if (root == u"HKEY_LOCAL_MACHINE")
      parsed.root = RegistryRoot::LocalMachine;
    else if (root == u"HKEY_USERS")
      parsed.root = RegistryRoot::Users;
    else if (root == u"HKEY_CLASSES_ROOT")
      parsed.root = RegistryRoot::ClassesRoot;
    else
      return std::nullopt;
    Text path = entry.substr(slash + 1);
    if (value_entry) {
      const size_t separator = path.find(kSeparator);
      if (separator == Text::npos) return std::nullopt;
      parsed.rest = path.substr(separator + kSeparator.size());
      path.resize(separator);
    }
    if (EndsWith(path, u"\\")) path.pop_back();
    if (StartsWith(path, u"\\") || Contains(path, u"\\\\")) return std::nullopt;
    parsed.key = path;
    return parsed;
  };

  std::map<Text, int> naming;  // how many entries name each key or a key above it
  std::vector<std::pair<Text, Text>> classes;
  for (const auto& [index, entry] : ListEntries(scenario_, u"RegistryKeys")) {
    const std::optional<Parsed> parsed = parse(entry, false);
    if (!parsed || parsed->key.empty()) continue;
    const std::optional<Text> stored = before_.StoredPath(parsed->root, parsed->view, parsed->key);
    if (!stored || std::any_of(protected_keys_.begin(), protected_keys_.end(),
                               [&](const Text& key) { return AtOrBelow(key, *stored); }))
      continue;
    key_trees_.push_back(*stored);
    if (Contains(AsciiUpper(parsed->key), u"SOFTWARE\\CLASSES\\")) {
      const Text copy = *before_.StoredPath(parsed->root, parsed->view, parsed->key + u"_copy");
      class_trees_.push_back(*stored);
      key_trees_.push_back(copy);
      classes.emplace_back(*stored, copy);
    }
  }
  // A class key's move is judged whole or not only where no other entry
  // deletes the key, its copy or a key above them.
  for (const auto& [key, copy] : classes) {
    const auto touches = [&](const Text& root) { return AtOrBelow(key, root) || AtOrBelow(copy, root); };
    if (std::count_if(key_trees_.begin(), key_trees_.end(), touches) == 2)
      moved_classes_.emplace_back(key, copy);
  }

  for (const auto& [index, entry] : ListEntries(scenario_, u"RegistryValues")) {
    const std::optional<Parsed> parsed = parse(entry, true);
    if (!parsed) continue;
    if (std::optional<Text> stored = before_.StoredPath(parsed->root, parsed->view, parsed->key))
      exact_.insert({SimChangeKind::ValueRemoved, *stored, FoldCase(parsed->rest)});
  }
}

void AllowedChanges::AllowEnvironment() {
  const bool admin = IsTrue(GeneralValue(scenario_, u"Admin"), false);
  const Text system_key =
      *before_.StoredPath(RegistryRoot::LocalMachine, SimView::Bits64,
                          u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
  const Text user_key = *before_.StoredPath(RegistryRoot::CurrentUser, SimView::Bits64, u"Environment");
  const auto entries = ListEntries(scenario_, u"Environment");
  // Walked from the last entry to the first.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const Text& entry = it->second;
    if (entry.size() < 3) continue;
    const char16_t operation = entry[0];
    if (operation != u'D' && operation != u'W' && operation != u'U') continue;
    const bool system = entry[1] == u'S' || (entry[1] != u'U' && admin);
    Text name = entry.substr(2);
    Text value;
    if (operation != u'D') {
      const size_t separator = entry.find(kSeparator);
      if (separator == Text::npos || separator <= 2) continue;
      name = entry.substr(2, separator - 2);
      value = entry.substr(separator + kSeparator.size());
    }
    if (name.empty() || (operation != u'U' && IsWindowsVariable(name))) continue;
    const ValueKey where{system ? system_key : user_key, FoldCase(name)};
    auto [slot, first] = values_.try_emplace(where);
    if (first) {
      std::optional<RegistryValue> stored = before_.GetValue(
          system ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser, SimView::Bits64,
          system ? u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment" : u"Environment",
          name);
      slot->second.push_back(stored);
    }
    // Each entry may have done its work or not (a refused write); later
    // entries work on what the earlier ones left.
    Outcomes outcomes = slot->second;
    for (const std::optional<RegistryValue>& state : slot->second) {
      std::optional<RegistryValue> next = state;
      if (operation == u'D') {
        next.reset();
      } else if (operation == u'W') {
        next = TextData(kRegSz, value);
      } else if (state && TextOf(*state)) {
        const std::optional<Text> edited = ListWithout(*TextOf(*state), value);
        if (!edited) continue;
        // Written back with the type it had.
        next = TextData(state->type, *edited);
      }
      if (std::find(outcomes.begin(), outcomes.end(), next) == outcomes.end()) outcomes.push_back(next);
    }
    slot->second = outcomes;
  }
}

void AllowedChanges::AllowComponents() {
  for (const auto& [index, entry] : ListEntries(scenario_, u"Fonts")) {
    const std::optional<Text> key = Where(entry);
    if (!entry.empty() && key && before_.FileExists(LongForm(entry))) font_unloads_.insert(*key);
  }
  for (const auto& [index, entry] : ListEntries(scenario_, u"TypeLibrary")) {
    const std::optional<Text> key = Where(entry);
    if (!key) continue;
    const auto library = before_.type_library_files.find(*key);
    if (library != before_.type_library_files.end())
      unregistered_libraries_.insert(Describe(library->second));
  }
}

void AllowedChanges::AllowIniValues() {
  const auto entries = ListEntries(scenario_, u"INIValues");
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const std::vector<Text> fields = Fields(it->second);
    if (fields.size() != 3 || fields[2].empty()) continue;
    const std::optional<Text> key = Where(fields[0]);
    const SimFile* file = key ? before_.GetFile(u"\\\\?\\" + *key) : nullptr;
    // A file its owner made read-only, or that cannot be read, stays.
    if (!file || file->read_only || file->locked) continue;
    auto [slot, first] = ini_files_.try_emplace(*key);
    if (first) slot->second.push_back(file->bytes);
    std::vector<std::string> outcomes = slot->second;
    for (const std::string& state : slot->second)
      if (std::optional<std::string> edited = IniWithout(state, fields[1], fields[2]))
        if (std::find(outcomes.begin(), outcomes.end(), *edited) == outcomes.end())
          outcomes.push_back(*edited);
    slot->second = outcomes;
  }
}

void AllowedChanges::AllowProcesses() {
  // Programs found by their file name are ended, wherever they were started from.
  const std::optional<Text> main_exe = GeneralValue(scenario_, u"MainExe")
                                           ? GeneralValue(scenario_, u"MainExe")
                                           : GeneralValue(scenario_, u"MainExecutable");
  if (IsTrue(GeneralValue(scenario_, u"CloseMainExe"), false) && main_exe && !main_exe->empty())
    ended_programs_.insert(FoldCase(FileName(*main_exe)));
  const Text close_app = GeneralValue(scenario_, u"CloseApp").value_or(Text());
  if (!close_app.empty()) ended_programs_.insert(FoldCase(FileName(close_app)));

  // What the configuration asks to start: the system's command interpreter
  // and registration programs, the assembly tool, the commands' programs.
  auto start = [this](const Text& program) {
    if (std::optional<Text> key = Where(program)) started_programs_.insert(*key);
  };
  start(before_.system_directory + u"\\cmd.exe");
  start(before_.system_directory + u"\\regsvr32.exe");
  start(GeneralValue(scenario_, u"RegAsmExe").value_or(Text()));
  for (const TextView section : {u"ExecBeforeUninstall", u"ExecAfterUninstall"}) {
    for (const auto& [index, entry] : ListEntries(scenario_, section)) {
      const std::vector<Text> fields = Fields(entry);
      if (fields.size() < 5) continue;
      start(fields[0]);
      start(fields[1].substr(0, fields[1].find(u" /")));
    }
  }
}

void AllowedChanges::AllowLeftBehind() {
  // The program and its configuration go once it has exited.
  for (const Text& own : {scenario_.module_path, ChangeExtension(scenario_.module_path, u".ini")})
    if (std::optional<Text> key = Where(own)) exact_.insert({SimChangeKind::FileRemoved, *key, u""});
  // Its scripts come and go in the temporary folder.
  Text temp = before_.temp_path;
  if (EndsWith(temp, u"\\")) temp.pop_back();
  for (const TextView name :
       {u"Uninstall.bat", u"Uninstall1.bat", u"Uninstall2.bat", u"Uninstall3.bat", u"ZephList.bat"}) {
    if (std::optional<Text> key = Where(temp + u"\\" + Text(name))) {
      for (SimChangeKind kind : {SimChangeKind::FileAdded, SimChangeKind::FileRemoved,
                                 SimChangeKind::FileChanged, SimChangeKind::AttributesChanged})
        exact_.insert({kind, *key, u""});
    }
  }
  // An elevated run keeps each script in a folder made new for it in the
  // Windows folder's Temp or in ProgramData.
  for (const Text& parent : {before_.windows_directory + u"\\Temp", Text(u"C:\\ProgramData")})
    if (std::optional<Text> key = before_.Resolve(parent))
      script_folder_parents_.push_back(*key + u"\\UNINSTALL-");
  // The leftovers script is registered to run at the next logon.
  const Text run_once = *before_.StoredPath(RegistryRoot::CurrentUser, SimView::Bits64,
                                            u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
  const Text name = FoldCase(u"Uninstall " + GeneralValue(scenario_, u"AppName").value_or(Text()));
  exact_.insert({SimChangeKind::ValueAdded, run_once, name});
  exact_.insert({SimChangeKind::ValueChanged, run_once, name});
}

// Below a folder "Uninstall-..." that was not there before the run.
bool AllowedChanges::InNewScriptFolder(const Text& where) const {
  for (const Text& parent : script_folder_parents_) {
    if (!StartsWith(where, parent)) continue;
    const Text folder = where.substr(0, where.find(u'\\', parent.size()));
    if (!before_.HasFolder(u"\\\\?\\" + folder)) return true;
  }
  return false;
}

// A file the run may remove, and cannot, may move aside in its folder to a
// name of the run's own, "~UNINSTALL-<hex digits>-<n>.TMP" as the machine
// folds it, and stay there: beside a file an entry names, the program or its
// configuration, or in a tree that may go.
bool AllowedChanges::IsMovedAside(const Text& where) const {
  const Text name = FileName(where);
  if (!StartsWith(name, u"~UNINSTALL-") || !EndsWith(name, u".TMP")) return false;
  const Text folder = FolderPart(where);
  for (const Exact& exact : exact_)
    if (std::get<0>(exact) == SimChangeKind::FileRemoved && FolderPart(std::get<1>(exact)) == folder)
      return true;
  return std::any_of(trees_.begin(), trees_.end(),
                     [&where](const Text& root) { return AtOrBelow(where, root); });
}

bool AllowedChanges::Allowed(const SimChange& change) const {
  if (exact_.count({change.kind, change.where, change.name}) > 0) return true;
  if (change.kind == SimChangeKind::FileAdded && IsMovedAside(change.where)) return true;
  const bool file_system = change.kind <= SimChangeKind::LinkRemoved;
  if (file_system && InNewScriptFolder(change.where)) return true;
  const auto below_any = [&change](const std::vector<Text>& roots) {
    return std::any_of(roots.begin(), roots.end(),
                       [&change](const Text& root) { return AtOrBelow(change.where, root); });
  };
  switch (change.kind) {
    case SimChangeKind::FileRemoved:
    case SimChangeKind::AttributesChanged:
    case SimChangeKind::FolderRemoved:
    case SimChangeKind::LinkRemoved:
      return below_any(trees_);
    case SimChangeKind::KeyRemoved:
    case SimChangeKind::ValueRemoved:
      return below_any(key_trees_) || below_any(class_trees_);
    case SimChangeKind::KeyAdded:
    case SimChangeKind::ValueAdded:
    case SimChangeKind::ValueChanged:
      return below_any(class_trees_);
    case SimChangeKind::ProcessStarted:
      return started_programs_.count(before_.Resolve(change.where).value_or(change.where)) > 0;
    case SimChangeKind::ProcessEnded:
      return ended_programs_.count(FoldCase(FileName(change.where))) > 0;
    default:
      return false;
  }
}

std::vector<std::string> AllowedChanges::Unnamed(const SimMachine& start, const SimMachine& end) const {
  std::vector<std::string> unnamed;
  std::multiset<Text> fonts = font_unloads_;
  std::multiset<Text> libraries = unregistered_libraries_;
  for (const SimChange& change : MachineChanges(start, end)) {
    const bool is_value = change.kind == SimChangeKind::ValueAdded ||
                          change.kind == SimChangeKind::ValueRemoved ||
                          change.kind == SimChangeKind::ValueChanged;
    if (is_value && values_.count({change.where, change.name}) > 0) continue;  // judged by content below
    if (change.kind == SimChangeKind::FileChanged && ini_files_.count(change.where) > 0) continue;
    if (change.kind == SimChangeKind::FontUnloaded && fonts.count(change.where) > 0) {
      fonts.erase(fonts.find(change.where));
      continue;
    }
    if (change.kind == SimChangeKind::TypeLibraryUnregistered && libraries.count(change.where) > 0) {
      libraries.erase(libraries.find(change.where));
      continue;
    }
    if (!Allowed(change)) unnamed.push_back("not named: " + Describe(change));
  }

  for (const auto& [where, outcomes] : values_) {
    std::optional<RegistryValue> now;
    const auto key = end.keys.find(where.first);
    if (key != end.keys.end()) {
      const auto value = key->second.find(where.second);
      if (value != key->second.end()) now = value->second;
    }
    // A value entry or a key entry may delete it after the environment's.
    const bool deletable = Allowed({SimChangeKind::ValueRemoved, where.first, where.second});
    if (std::find(outcomes.begin(), outcomes.end(), now) == outcomes.end() && !(deletable && !now)) {
      const std::optional<Text> text = now ? TextOf(*now) : std::nullopt;
      unnamed.push_back("value " + TextToUtf8(where.first) + " [" + TextToUtf8(where.second) + "] ended as " +
                        (now ? std::to_string(now->type) + ":" + TextToUtf8(text.value_or(u"<not text>"))
                             : std::string("deleted")) +
                        ", which no order of its entries gives");
    }
  }
  for (const auto& [where, outcomes] : ini_files_) {
    const auto file = end.files.find(where);
    if (file == end.files.end()) continue;  // judged as a removal
    if (std::find(outcomes.begin(), outcomes.end(), file->second.bytes) == outcomes.end())
      unnamed.push_back("INI file " + TextToUtf8(where) +
                        " is neither whole nor edited as its entries say: \"" + file->second.bytes + "\"");
  }

  // What no entry may take, checked on its own as well.
  for (const Text& folder : protected_folders_)
    if (start.folders.count(folder) > 0 && end.folders.count(folder) == 0)
      unnamed.push_back("protected folder removed: " + TextToUtf8(folder));
  for (const Text& key : protected_keys_)
    if (start.keys.count(key) > 0 && end.keys.count(key) == 0)
      unnamed.push_back("protected key removed: " + TextToUtf8(key));

  for (std::string& half : HalfMovedClassKeys(start, end)) unnamed.push_back(std::move(half));
  return unnamed;
}

namespace {

// The keys at or below `root` by their path below it, with their values.
std::map<Text, std::map<Text, RegistryValue>> Subtree(const SimMachine& machine, const Text& root) {
  std::map<Text, std::map<Text, RegistryValue>> tree;
  for (auto it = machine.keys.lower_bound(root); it != machine.keys.end() && StartsWith(it->first, root);
       ++it)
    if (AtOrBelow(it->first, root)) tree[it->first.substr(root.size())] = it->second;
  return tree;
}

bool IsPartOf(const std::map<Text, std::map<Text, RegistryValue>>& part,
              const std::map<Text, std::map<Text, RegistryValue>>& whole) {
  for (const auto& [path, values] : part) {
    const auto found = whole.find(path);
    if (found == whole.end() || found->second != values) return false;
  }
  return true;
}

}  // namespace

// A class key's copy is moved back whole or not at all: either the key
// holds all the copy held, or the copy is as it was and the key is what
// was left of it.
std::vector<std::string> AllowedChanges::HalfMovedClassKeys(const SimMachine& start,
                                                            const SimMachine& end) const {
  std::vector<std::string> half;
  for (const auto& [key, copy] : moved_classes_) {
    const auto copy_before = Subtree(start, copy);
    if (copy_before.empty()) continue;
    const auto key_after = Subtree(end, key);
    const auto copy_after = Subtree(end, copy);
    const bool moved = key_after == copy_before && IsPartOf(copy_after, copy_before);
    const bool kept = copy_after == copy_before && IsPartOf(key_after, Subtree(start, key));
    if (!moved && !kept) half.push_back("class key " + TextToUtf8(key) + " moved back half from its copy");
  }
  return half;
}
