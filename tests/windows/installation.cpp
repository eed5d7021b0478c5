#include "installation.h"

#include <gtest/gtest.h>
// After windows.h, which it needs.
#include <shlobj.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "process_start.h"

namespace e2e {

// --- Encodings ----------------------------------------------------------------

std::string Encode(std::wstring_view text, Encoding encoding) {
  if (encoding == Encoding::Utf8) return Utf8(text);
  if (encoding == Encoding::Utf8Bom) return "\xEF\xBB\xBF" + Utf8(text);
  if (encoding == Encoding::Ansi) return Narrow(text, CP_ACP);
  const bool bigEndian = encoding == Encoding::Utf16BeBom;
  std::string bytes;
  auto put = [&](wchar_t unit) {
    const auto low = static_cast<char>(unit & 0xFF);
    const auto high = static_cast<char>((unit >> 8) & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  };
  put(L'\xFEFF');
  for (wchar_t unit : text) put(unit);
  return bytes;
}

const char* EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Ansi:
      return "Ansi";
    case Encoding::Utf8:
      return "Utf8";
    case Encoding::Utf8Bom:
      return "Utf8Bom";
    case Encoding::Utf16LeBom:
      return "Utf16LeBom";
    case Encoding::Utf16BeBom:
      return "Utf16BeBom";
  }
  return "?";
}

// --- Running programs -----------------------------------------------------------

RunningProgram::RunningProgram(std::wstring path, DWORD processId, std::shared_ptr<UniqueHandle> process)
    : path_(std::move(path)), processId_(processId), process_(std::move(process)) {}

bool RunningProgram::Running() const { return WaitForSingleObject(process_->Get(), 0) == WAIT_TIMEOUT; }

std::optional<DWORD> RunningProgram::ExitCode() const {
  if (Running()) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process_->Get(), &code)) return std::nullopt;
  return code;
}

bool RunningProgram::WaitForExit(DWORD milliseconds) const {
  return WaitForSingleObject(process_->Get(), milliseconds) == WAIT_OBJECT_0;
}

void RunningProgram::End() const {
  TerminateProcess(process_->Get(), 1);
  WaitForExit(5000);
}

// --- Registry undo ----------------------------------------------------------------

namespace {

struct KeyTree {
  std::vector<std::pair<std::wstring, RegValue>> values;
  std::vector<std::pair<std::wstring, KeyTree>> subkeys;
};

KeyTree ReadTree(Root root, View view, const std::wstring& key) {
  KeyTree tree;
  for (const std::wstring& name : Machine::ValueNames(root, view, key)) {
    if (auto value = Machine::ReadValue(root, view, key, name))
      tree.values.emplace_back(name, std::move(*value));
  }
  for (const std::wstring& name : Machine::SubkeyNames(root, view, key))
    tree.subkeys.emplace_back(name, ReadTree(root, view, key + L"\\" + name));
  return tree;
}

UniqueKey CreateRegistryKey(Root root, View view, const std::wstring& key) {
  HKEY handle = nullptr;
  const LONG status = RegCreateKeyExW(RootKey(root), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS | ViewFlag(view), nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    FailWithLastError(L"create registry key " + RootName(root) + L"\\" + key);
  }
  return UniqueKey(handle);
}

void WriteValue(Root root, View view, const std::wstring& key, const std::wstring& name,
                const RegValue& value) {
  const UniqueKey opened = CreateRegistryKey(root, view, key);
  const LONG status = RegSetValueExW(opened.Get(), name.c_str(), 0, value.type, value.data.data(),
                                     static_cast<DWORD>(value.data.size()));
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    FailWithLastError(L"set registry value " + key + L"\\" + name);
  }
}

void WriteTree(Root root, View view, const std::wstring& key, const KeyTree& tree) {
  CreateRegistryKey(root, view, key);
  for (const auto& [name, value] : tree.values) WriteValue(root, view, key, name, value);
  for (const auto& [name, subtree] : tree.subkeys) WriteTree(root, view, key + L"\\" + name, subtree);
}

void DeleteTree(Root root, View view, const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(RootKey(root), key.c_str(), 0, KEY_ALL_ACCESS | ViewFlag(view), &handle) != ERROR_SUCCESS)
    return;
  RegDeleteTreeW(handle, nullptr);
  RegCloseKey(handle);
  RegDeleteKeyExW(RootKey(root), key.c_str(), ViewFlag(view), 0);
}

void DeleteValue(Root root, View view, const std::wstring& key, const std::wstring& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(RootKey(root), key.c_str(), 0, KEY_SET_VALUE | ViewFlag(view), &handle) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(handle, name.c_str());
  RegCloseKey(handle);
}

std::wstring SanitisedTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::wstring name = info != nullptr ? Wide(info->name()) : L"test";
  for (wchar_t& c : name) {
    if (!iswalnum(c)) c = L'-';
  }
  if (name.size() > 40) name.resize(40);
  return name;
}

}  // namespace

struct Installation::RegistryUndo {
  enum class Kind { CreatedKey, ChangedValue, RemovedKey } kind;
  Root root;
  View view;
  std::wstring key;
  std::wstring name;
  std::optional<RegValue> previous;  // ChangedValue: the value before, if any
  KeyTree tree;                      // RemovedKey: the tree before

  void Undo() const {
    switch (kind) {
      case Kind::CreatedKey:
        DeleteTree(root, view, key);
        break;
      case Kind::ChangedValue:
        if (previous)
          WriteValue(root, view, key, name, *previous);
        else
          DeleteValue(root, view, key, name);
        break;
      case Kind::RemovedKey:
        DeleteTree(root, view, key);
        WriteTree(root, view, key, tree);
        break;
    }
  }
};

// --- Scripts of an elevated run ---------------------------------------------------------

namespace {

constexpr wchar_t kScriptFolderPrefix[] = L"Uninstall-";

std::wstring ProgramDataFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder)))
    throw HarnessError("no ProgramData folder");
  return folder;
}

std::vector<std::wstring> ScriptFoldersIn(const std::wstring& parent) {
  std::vector<std::wstring> folders;
  for (const std::wstring& name : Machine::FolderEntries(parent)) {
    const std::wstring folder = JoinPath(parent, name);
    if (name.starts_with(kScriptFolderPrefix) && Machine::FolderExists(folder)) folders.push_back(folder);
  }
  return folders;
}

std::vector<std::wstring> AllScriptFolders() {
  std::vector<std::wstring> folders = ScriptFoldersIn(WindowsTempFolder());
  for (std::wstring& folder : ScriptFoldersIn(ProgramDataFolder())) folders.push_back(std::move(folder));
  std::sort(folders.begin(), folders.end());
  return folders;
}

}  // namespace

std::vector<std::wstring> Installation::ScriptFolders() const {
  std::vector<std::wstring> made;
  for (std::wstring& folder : AllScriptFolders())
    if (!std::binary_search(scriptFoldersBefore_.begin(), scriptFoldersBefore_.end(), folder))
      made.push_back(std::move(folder));
  return made;
}

namespace {

// The script `name` in the one folder of `parent` that holds one.
std::wstring ScriptInTheOneFolder(const std::vector<std::wstring>& made, const std::wstring& parent,
                                  const wchar_t* name) {
  std::wstring script;
  for (const std::wstring& folder : made) {
    if (!SameTextIgnoringCase(ParentOf(folder), parent) || !Machine::FileExists(JoinPath(folder, name)))
      continue;
    if (!script.empty()) throw HarnessError("more than one " + Utf8(name) + " in " + Utf8(parent));
    script = JoinPath(folder, name);
  }
  return script;
}

}  // namespace

std::wstring WindowsTempFolder() {
  wchar_t windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  return JoinPath(windows, L"Temp");
}

std::wstring Installation::SelfRemovalScript() const {
  return ScriptInTheOneFolder(ScriptFolders(), WindowsTempFolder(), L"Uninstall.bat");
}

std::wstring Installation::LeftoversScript() const {
  const std::vector<std::wstring> made = ScriptFolders();
  const std::wstring waiting = ScriptInTheOneFolder(made, ProgramDataFolder(), L"ZephList.bat");
  return waiting.empty() ? ScriptInTheOneFolder(made, WindowsTempFolder(), L"ZephList.bat") : waiting;
}

std::wstring ListSection(const wchar_t* name, const std::vector<std::wstring>& entries) {
  std::wstring section = L"[" + std::wstring(name) + L"]\r\n";
  for (size_t index = 0; index < entries.size(); ++index)
    section += std::to_wstring(index) + L"=" + entries[index] + L"\r\n";
  return section;
}

std::wstring SystemWaitLine() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  return L"\"" + JoinPath(system, L"timeout.exe") + L"\" 2 >nul";
}

std::wstring FolderRemovalLine(const std::wstring& folder) { return L"rmdir /s /q \"" + folder + L"\""; }

std::optional<std::string> WithoutFolderRemoval(const std::string& script, const std::wstring& folder) {
  const std::string last = Narrow(FolderRemovalLine(folder) + L"\r\n", CP_OEMCP);
  if (script.size() < last.size() || script.compare(script.size() - last.size(), last.size(), last) != 0)
    return std::nullopt;
  return script.substr(0, script.size() - last.size());
}

std::optional<std::string> SelfRemovalScriptBody(const Installation& installation) {
  const std::wstring script = installation.SelfRemovalScript();
  if (script.empty()) return std::nullopt;
  const std::optional<std::string> bytes = Machine::ReadBytes(script);
  if (!bytes) return std::nullopt;
  return WithoutFolderRemoval(*bytes, ParentOf(script));
}

// --- Installation ---------------------------------------------------------------------

Installation::Installation(InstallationOptions options) : options_(std::move(options)) {
  static std::atomic<int> counter{0};
  wchar_t number[16];
  swprintf(number, 16, L"%03d-", ++counter);
  scriptFoldersBefore_ = AllScriptFolders();
  scratch_ = JoinPath(RunRoot(), number + SanitisedTestName());
  DeletePath(scratch_);
  CreateFolder(scratch_);
  CreateFolder(TempFolder());

  folder_ = JoinPath(scratch_, options_.folderName);
  static constexpr size_t kConfigSuffix = 1;  // the "\" before the file name
  const std::wstring configName =
      options_.programName.substr(0, options_.programName.find_last_of(L'.')) + L".ini";
  if (options_.configPathLength != 0) {
    // Add folders of up to 60 characters until the configuration path has the
    // requested length; never leave a remainder too short for a folder name.
    const size_t fixed = kConfigSuffix + configName.size();
    if (options_.configPathLength < folder_.size() + fixed)
      throw HarnessError("configuration path length " + std::to_string(options_.configPathLength) +
                         " is shorter than the folder itself");
    size_t missing = options_.configPathLength - folder_.size() - fixed;
    if (missing == 1)
      throw HarnessError("no folder fits one character: choose a configuration path length one more or less");
    for (int level = 0; missing > 0; ++level) {
      size_t length = std::min<size_t>(missing - 1, 60);
      if (missing - 1 - length == 1) --length;  // the next folder needs "\" and one character
      std::wstring name = L"level" + std::to_wstring(level) + L"-";
      name.resize(length, L'x');
      if (length < 7) name = std::wstring(length, static_cast<wchar_t>(L'a' + level % 26));
      folder_ += L"\\" + name;
      missing -= 1 + length;
    }
  }
  CreateFolder(folder_);
  if (options_.copyProgram) {
    if (!Machine::FileExists(UninstallExePath()))
      throw HarnessError("the program under test is missing: " + Utf8(UninstallExePath()));
    CopyFileFrom(UninstallExePath(), ProgramPath());
  }
}

Installation::~Installation() { Teardown(); }

void Installation::Teardown() {
  for (const RunningProgram& program : programs_)
    if (program.Running()) program.End();
  for (auto& lock : locks_) CloseHandle(lock.second);
  locks_.clear();
  for (auto undo = registryUndo_.rbegin(); undo != registryUndo_.rend(); ++undo) {
    try {
      (*undo)->Undo();
    } catch (const HarnessError&) {
      // Best effort: the run's Wine prefix is thrown away anyway.
    }
  }
  for (auto path = createdOutside_.rbegin(); path != createdOutside_.rend(); ++path) DeletePath(*path);
  try {
    for (const std::wstring& folder : ScriptFolders()) DeletePath(folder);
  } catch (const HarnessError&) {
    // Best effort, as above.
  }
  // Programs ended a moment ago may still hold their files.
  for (int attempt = 0; attempt < 50 && !DeletePath(scratch_); ++attempt) Sleep(40);
}

std::wstring Installation::TempFolder() const { return JoinPath(scratch_, L"Temp"); }

std::wstring Installation::ProgramPath() const { return JoinPath(folder_, options_.programName); }

std::wstring Installation::ConfigPath() const {
  const std::wstring program = ProgramPath();
  return program.substr(0, program.find_last_of(L'.')) + L".ini";
}

std::wstring Installation::PathOf(const std::wstring& path) const {
  const bool absolute = (path.size() >= 2 && path[1] == L':') || path.starts_with(L"\\\\");
  return absolute ? path : JoinPath(folder_, path);
}

void Installation::CreateParentFolders(const std::wstring& path) {
  const std::wstring parent = ParentOf(path);
  if (!parent.empty() && !Machine::FolderExists(parent)) CreateFolder(parent);
}

void Installation::CreateFolder(const std::wstring& path) {
  const std::wstring full = PathOf(path);
  if (Machine::FolderExists(full)) return;
  const std::wstring parent = ParentOf(full);
  if (!parent.empty() && parent.size() > 2 && !Machine::FolderExists(parent)) CreateFolder(parent);
  const bool inScratch = !scratch_.empty() && full.size() > scratch_.size() &&
                         SameTextIgnoringCase(full.substr(0, scratch_.size() + 1), scratch_ + L"\\");
  if (!CreateDirectoryW(LongForm(full).c_str(), nullptr)) FailWithLastError(L"create folder " + full);
  if (!inScratch && full != scratch_) createdOutside_.push_back(full);
}

void Installation::WriteConfig(std::wstring_view text, Encoding encoding) {
  WriteFile(ConfigPath(), text, encoding);
}

void Installation::WriteFile(const std::wstring& path, std::wstring_view text, Encoding encoding,
                             DWORD attributes) {
  WriteBytes(path, Encode(text, encoding), attributes);
}

void Installation::WriteBytes(const std::wstring& path, std::string_view bytes, DWORD attributes) {
  const std::wstring full = PathOf(path);
  CreateParentFolders(full);
  const bool inScratch = SameTextIgnoringCase(full.substr(0, scratch_.size() + 1), scratch_ + L"\\");
  if (!inScratch && !Machine::PathExists(full)) createdOutside_.push_back(full);
  if (const auto existing = Machine::Attributes(full); existing && (*existing & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(LongForm(full).c_str(), *existing & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  UniqueHandle file(CreateFileW(LongForm(full).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) FailWithLastError(L"create file " + full);
  DWORD written = 0;
  if (!::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    FailWithLastError(L"write file " + full);
  file.Reset();
  if (attributes != 0 && !SetFileAttributesW(LongForm(full).c_str(), attributes))
    FailWithLastError(L"set attributes of " + full);
}

void Installation::CopyFileFrom(const std::wstring& source, const std::wstring& path) {
  const std::wstring full = PathOf(path);
  CreateParentFolders(full);
  const bool inScratch = SameTextIgnoringCase(full.substr(0, scratch_.size() + 1), scratch_ + L"\\");
  if (!inScratch && !Machine::PathExists(full)) createdOutside_.push_back(full);
  if (!CopyFileW(LongForm(source).c_str(), LongForm(full).c_str(), FALSE))
    FailWithLastError(L"copy " + source + L" to " + full);
}

void Installation::LockFile(const std::wstring& path, DWORD share) {
  const std::wstring full = PathOf(path);
  HANDLE file = CreateFileW(LongForm(full).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) FailWithLastError(L"lock file " + full);
  locks_.emplace_back(full, file);
}

void Installation::UnlockFile(const std::wstring& path) {
  const std::wstring full = PathOf(path);
  for (auto lock = locks_.begin(); lock != locks_.end(); ++lock) {
    if (SameTextIgnoringCase(lock->first, full)) {
      CloseHandle(lock->second);
      locks_.erase(lock);
      return;
    }
  }
}

void Installation::CreateKey(Root root, View view, const std::wstring& key) {
  // Remember the outermost key that did not exist: deleting it removes the rest.
  for (size_t end = key.find(L'\\');; end = key.find(L'\\', end + 1)) {
    const std::wstring prefix = key.substr(0, end);
    if (!Machine::KeyExists(root, view, prefix)) {
      registryUndo_.push_back(std::make_unique<RegistryUndo>(
          RegistryUndo{RegistryUndo::Kind::CreatedKey, root, view, prefix, {}, std::nullopt, {}}));
      break;
    }
    if (end == std::wstring::npos) break;
  }
  CreateRegistryKey(root, view, key);
}

void Installation::SetValue(Root root, View view, const std::wstring& key, const std::wstring& name,
                            const RegValue& value) {
  CreateKey(root, view, key);
  registryUndo_.push_back(
      std::make_unique<RegistryUndo>(RegistryUndo{RegistryUndo::Kind::ChangedValue,
                                                  root,
                                                  view,
                                                  key,
                                                  name,
                                                  Machine::ReadValue(root, view, key, name),
                                                  {}}));
  WriteValue(root, view, key, name, value);
}

void Installation::RemoveValue(Root root, View view, const std::wstring& key, const std::wstring& name) {
  const auto previous = Machine::ReadValue(root, view, key, name);
  if (!previous) return;
  registryUndo_.push_back(std::make_unique<RegistryUndo>(
      RegistryUndo{RegistryUndo::Kind::ChangedValue, root, view, key, name, previous, {}}));
  DeleteValue(root, view, key, name);
}

void Installation::RemoveKey(Root root, View view, const std::wstring& key) {
  if (!Machine::KeyExists(root, view, key)) return;
  registryUndo_.push_back(std::make_unique<RegistryUndo>(RegistryUndo{
      RegistryUndo::Kind::RemovedKey, root, view, key, {}, std::nullopt, ReadTree(root, view, key)}));
  DeleteTree(root, view, key);
}

RunningProgram Installation::StartProgram(const std::wstring& path, const std::wstring& arguments) {
  const std::wstring full = PathOf(path);
  CopyFileFrom(HelperExePath(), full);
  StartedProcess started = StartProcess(full, L"\"" + full + L"\" " + arguments, nullptr, scratch_);
  programs_.emplace_back(full, started.processId, std::make_shared<UniqueHandle>(std::move(started.process)));
  return programs_.back();
}

void Installation::InstallCommandProgram(const std::wstring& path) {
  CopyFileFrom(HelperExePath(), PathOf(path));
}

std::wstring Installation::RecordFile() const { return JoinPath(scratch_, L"started-programs.txt"); }

std::vector<RecordedStart> Installation::RecordedStarts() const {
  std::vector<RecordedStart> starts;
  const auto bytes = Machine::ReadBytes(RecordFile());
  if (!bytes) return starts;
  const std::wstring text = Wide(*bytes);
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find(L"\r\n", begin);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(begin, end - begin);
    const size_t first = line.find(L'|');
    const size_t second = first == std::wstring::npos ? first : line.find(L'|', first + 1);
    if (second != std::wstring::npos)
      starts.push_back(
          {line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    begin = end + 2;
  }
  return starts;
}

// --- Folder links -------------------------------------------------------------------

std::string MakeFolderLink(const std::wstring& link, const std::wstring& target, const std::wstring& probe) {
  std::string failures;
  auto linked = [&] {
    const auto attributes = Machine::Attributes(link);
    return attributes && (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           Machine::FileExists(JoinPath(link, probe));
  };
  if (!CreateDirectoryW(LongForm(link).c_str(), nullptr))
    return "create " + Utf8(link) + ": error " + std::to_string(GetLastError());
  UniqueHandle folder(CreateFileW(LongForm(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) {
    failures += "open the folder for the junction: error " + std::to_string(GetLastError());
  } else {
    // REPARSE_DATA_BUFFER of a mount point: the NT path, then the print name.
    const std::wstring substitute = L"\\??\\" + target;
    const std::wstring& print = target;
    const size_t substituteBytes = (substitute.size() + 1) * sizeof(wchar_t);
    const size_t pathBytes = substituteBytes + (print.size() + 1) * sizeof(wchar_t);
    std::vector<BYTE> buffer(16 + pathBytes, 0);
    auto put16 = [&](size_t at, size_t value) {
      buffer[at] = static_cast<BYTE>(value & 0xFF);
      buffer[at + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(buffer.data(), &tag, sizeof tag);
    put16(4, 8 + pathBytes);                         // ReparseDataLength
    put16(8, 0);                                     // SubstituteNameOffset
    put16(10, substitute.size() * sizeof(wchar_t));  // SubstituteNameLength
    put16(12, substituteBytes);                      // PrintNameOffset
    put16(14, print.size() * sizeof(wchar_t));       // PrintNameLength
    memcpy(buffer.data() + 16, substitute.c_str(), substituteBytes);
    memcpy(buffer.data() + 16 + substituteBytes, print.c_str(), (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    if (DeviceIoControl(folder.Get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) == FALSE)
      failures += "junction: error " + std::to_string(GetLastError());
  }
  folder.Reset();
  if (failures.empty() && linked()) return {};
  RemoveDirectoryW(LongForm(link).c_str());
  if (!CreateSymbolicLinkW(LongForm(link).c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
    return failures + "; symbolic link: error " + std::to_string(GetLastError());
  if (linked()) return {};
  return failures + "; the symbolic link does not lead to the target";
}

}  // namespace e2e
