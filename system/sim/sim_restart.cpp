// The list of deletions that wait for the next restart, and the restart that
// carries it out, as Windows keeps and runs it: a REG_MULTI_SZ value of the
// session manager's key, pairs of a name and its new name (empty for a
// deletion), read before any program starts.
#include "system/full_path.h"
#include "system/registry.h"
#include "system/sim/sim_windows.h"

namespace {

constexpr TextView kSessionManager = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

constexpr TextView kPendingValue = u"PendingFileRenameOperations";

constexpr TextView kNtPrefix = u"\\??\\";

// The texts of a REG_MULTI_SZ value, empty ones included, up to the NUL
// that ends the list.
std::vector<Text> MultiTexts(const std::string& data) {
  std::vector<Text> texts;
  Text text;
  for (size_t at = 0; at + 1 < data.size(); at += 2) {
    const auto c = char16_t(uint8_t(data[at]) | (uint8_t(data[at + 1]) << 8));
    if (c != u'\0') {
      text.push_back(c);
      continue;
    }
    texts.push_back(text);
    text.clear();
  }
  // The list ends with one more NUL: an empty text after the last pair.
  if (!texts.empty() && texts.size() % 2 == 1 && texts.back().empty()) texts.pop_back();
  return texts;
}

RegistryValue MultiValue(const std::vector<Text>& texts) {
  RegistryValue value{kRegMultiSz, {}};
  for (const Text& text : texts) value.data += TextValue(kRegSz, text).data;
  value.data.append(2, '\0');
  return value;
}

// The name the system's file calls give a path: "\??\" and the full path,
// the long-path prefix taken for "\??\" itself.
Text NtName(const Text& path, const Text& current_folder) {
  if (StartsWith(path, u"\\\\?\\")) return Text(kNtPrefix) + path.substr(4);
  const Text full = FullPathName(path, current_folder);
  if (StartsWith(full, u"\\\\")) return Text(kNtPrefix) + u"UNC" + full.substr(1);
  return Text(kNtPrefix) + full;
}

// The path an entry of the list names, as a program would write it.
Text DosName(const Text& nt_name) {
  if (!StartsWith(nt_name, kNtPrefix)) return nt_name;
  const Text rest = nt_name.substr(kNtPrefix.size());
  // Built by appending: the optimised build warns falsely on a literal plus a text here.
  const bool unc = StartsWith(AsciiUpper(rest), u"UNC\\");
  Text name = unc ? Text(u"\\") : Text(u"\\\\?\\");
  name += TextView(rest).substr(unc ? 3 : 0);
  return name;
}

}  // namespace

std::vector<Text> SimWindows::PendingDeletions() const {
  const std::optional<RegistryValue> value =
      GetValue(RegistryRoot::LocalMachine, SimView::Bits64, Text(kSessionManager), Text(kPendingValue));
  std::vector<Text> names;
  if (!value || value->type != kRegMultiSz) return names;
  const std::vector<Text> texts = MultiTexts(value->data);
  for (size_t at = 0; at + 1 < texts.size(); at += 2)
    if (texts[at + 1].empty()) names.push_back(texts[at]);
  return names;
}

void SimWindows::AddPendingDeletion(const Text& path) {
  std::vector<Text> texts;
  const std::optional<RegistryValue> value =
      GetValue(RegistryRoot::LocalMachine, SimView::Bits64, Text(kSessionManager), Text(kPendingValue));
  if (value && value->type == kRegMultiSz) texts = MultiTexts(value->data);
  texts.push_back(NtName(path, current_folder));
  texts.emplace_back();
  SetValue(RegistryRoot::LocalMachine, SimView::Bits64, Text(kSessionManager), Text(kPendingValue),
           MultiValue(texts));
}

void SimWindows::Restart() {
  Note(u"restart");
  for (SimProcess& process : processes) {
    process.running = false;
    process.lingers = 0;
  }
  for (auto& [key, file] : files_) {
    file.locked = false;
    file.loaded = false;
    file.holders.clear();
  }
  held_files_.clear();
  program_exited_ = true;
  current_folder = system_directory;
  restarting = false;

  // The session manager runs as SYSTEM, before anyone logs on.
  const SimToken token_before = token;
  const bool administrator_before = administrator;
  token.local_system = true;
  administrator = true;
  for (const Text& nt_name : PendingDeletions()) {
    const Text path = DosName(nt_name);
    const bool done = FolderExists(path) ? RemoveFolder(path) : RemoveFile(path);
    Note(u"restart: " + Text(done ? u"deleted " : u"left ") + nt_name);
  }
  const RegistryKey key =
      OpenRegistryKey(RegistryRoot::LocalMachine, Text(kSessionManager), kKeyAllAccess | kKeyWow64_64Key);
  if (key != 0) {
    RemoveRegistryValue(key, Text(kPendingValue));
    CloseRegistryKey(key);
  }
  token = token_before;
  administrator = administrator_before;
}
