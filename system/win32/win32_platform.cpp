#include "system/win32/win32_platform.h"

#include <restartmanager.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "system/win32/handles.h"
#include "system/win32/look_up.h"
#include "system/win32/wide_text.h"

using win32::FromWide;
using win32::FromWideBuffer;
using win32::LookUp;
using win32::ToWide;

namespace {

// The buffer size the folder queries use, in characters.
constexpr DWORD kFolderBufferSize = 260;

// Paths with the long-path prefix are at most 32767 characters; a module
// path buffer never needs to grow past this.
constexpr size_t kLongestModulePath = 32768;

DWORD Attributes(const Text& path) { return GetFileAttributesW(ToWide(path).c_str()); }

// Process handles leave this layer as plain numbers; 0 stands for none.
HANDLE ToHandle(ProcessHandle process) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(process)); }

ProcessHandle FromHandle(HANDLE handle) {
  return static_cast<ProcessHandle>(reinterpret_cast<uintptr_t>(handle));
}

// The release program is 32-bit, where the process entry has its documented
// size of 556 bytes; the 64-bit test build has a wider heap id field.
static_assert(sizeof(void*) != 4 || sizeof(PROCESSENTRY32W) == 556, "the 32-bit process entry is 556 bytes");

// Shell requests never show the shell's own error dialogs, and return only
// once the request has been handed on, so that nothing runs after the call
// in a thread of the shell.
constexpr ULONG kShellStartMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;

}  // namespace

// --- This process ------------------------------------------------------------

std::vector<Text> Win32Platform::CommandLineArguments() {
  std::vector<Text> arguments;
  int count = 0;
  win32::ArgumentArray argv(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!argv) return arguments;
  // The first entry is the program's own path.
  for (int index = 1; index < count; ++index) arguments.push_back(FromWide(argv.get()[index]));
  return arguments;
}

int32_t Win32Platform::CurrentProcessId() { return static_cast<int32_t>(::GetCurrentProcessId()); }

Text Win32Platform::ModulePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const auto size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return Text();
    // A length equal to the buffer size means the path was cut short.
    if (length < size || buffer.size() >= kLongestModulePath) return FromWide(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

void Win32Platform::EndProcess(uint32_t code) { ExitProcess(code); }

// --- Files and folders -------------------------------------------------------

bool Win32Platform::FileExists(const Text& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32Platform::FolderExists(const Text& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> Win32Platform::ReadWholeFile(const Text& path) {
  // Other programs may hold the file open for writing or deletion; reading
  // must not fail because of that.
  win32::KernelHandle file(CreateFileW(ToWide(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;

  std::string content;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0 &&
      static_cast<unsigned long long>(size.QuadPart) < content.max_size()) {
    content.reserve(static_cast<size_t>(size.QuadPart));
  }
  // Read until the end rather than trusting the size: the file may change
  // while it is read.
  std::string chunk(size_t{64} * 1024, '\0');
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) {
      return std::nullopt;
    }
    if (read == 0) break;
    content.append(chunk.data(), read);
  }
  return content;
}

bool Win32Platform::RemoveFile(const Text& path) { return ::DeleteFileW(ToWide(path).c_str()) != FALSE; }

std::optional<uint32_t> Win32Platform::ReadAttributes(const Text& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

bool Win32Platform::RenameFile(const Text& path, const Text& new_name) {
  // Windows takes "/" for "\\" in a path, except in the long-path form.
  const size_t slash = StartsWith(path, u"\\\\?\\") ? path.rfind(u'\\') : path.find_last_of(u"\\/");
  if (slash == Text::npos) return false;
  const Text target = path.substr(0, slash + 1) + new_name;
  // No MOVEFILE_REPLACE_EXISTING: what stands at the new name stays.
  return ::MoveFileExW(ToWide(path).c_str(), ToWide(target).c_str(), 0) != FALSE;
}

bool Win32Platform::WriteAttributes(const Text& path, uint32_t attributes) {
  return ::SetFileAttributesW(ToWide(path).c_str(), attributes) != FALSE;
}

bool Win32Platform::RemoveFolder(const Text& path) {
  return ::RemoveDirectoryW(ToWide(path).c_str()) != FALSE;
}

bool Win32Platform::DeleteAtNextRestart(const Text& path) {
  return ::MoveFileExW(ToWide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

std::optional<std::vector<FolderEntry>> Win32Platform::ListFolder(const Text& pattern) {
  WIN32_FIND_DATAW found{};
  const win32::FindHandle search(FindFirstFileW(ToWide(pattern).c_str(), &found));
  if (!search) return std::nullopt;
  std::vector<FolderEntry> entries;
  do {
    entries.push_back({FromWide(found.cFileName), found.dwFileAttributes});
  } while (FindNextFileW(search.Get(), &found));
  return entries;
}

std::optional<Text> Win32Platform::ShortPathName(const Text& path) {
  const std::wstring wide_path = ToWide(path);
  const DWORD size = GetShortPathNameW(wide_path.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring buffer(size, L'\0');
  const DWORD length = GetShortPathNameW(wide_path.c_str(), buffer.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  return FromWide(buffer.data(), length);
}

Text Win32Platform::CurrentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return Text();
  std::wstring buffer(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, buffer.data());
  if (length == 0 || length >= size) return Text();
  return FromWide(buffer.data(), length);
}

bool Win32Platform::SetCurrentFolder(const Text& path) {
  return SetCurrentDirectoryW(ToWide(path).c_str()) != FALSE;
}

// --- Starting, waiting for and ending programs -------------------------------

bool Win32Platform::ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated,
                               bool want_process, ProcessHandle& process) {
  process = 0;
  const std::wstring wide_file = ToWide(file);
  const std::wstring wide_parameters = ToWide(parameters);

  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof(request);
  request.fMask = kShellStartMask | (want_process ? SEE_MASK_NOCLOSEPROCESS : 0);
  request.hwnd = nullptr;
  // Without a verb the shell uses the file's default one.
  request.lpVerb = elevated ? L"runas" : nullptr;
  request.lpFile = wide_file.c_str();
  request.lpParameters = wide_parameters.c_str();
  // No working folder: the started program inherits this program's current
  // folder.
  request.lpDirectory = nullptr;
  request.nShow = show;
  if (!::ShellExecuteExW(&request)) return false;
  if (want_process) process = FromHandle(request.hProcess);
  return true;
}

void Win32Platform::ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) {
  const std::wstring wide_parameters = ToWide(parameters);
  const std::wstring wide_folder = ToWide(folder);
  ShellExecuteW(nullptr, nullptr, ToWide(file).c_str(),
                wide_parameters.empty() ? nullptr : wide_parameters.c_str(),
                wide_folder.empty() ? nullptr : wide_folder.c_str(), show);
}

WaitResult Win32Platform::WaitForProcessOrSentMessage(ProcessHandle process) {
  HANDLE handle = ToHandle(process);
  // Only sent messages wake the wait. With MWMO_INPUTAVAILABLE one that is
  // already waiting wakes it too, not only one that arrives later.
  const DWORD result =
      ::MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
  if (result == WAIT_OBJECT_0) return WaitResult::Ended;
  if (result == WAIT_OBJECT_0 + 1) return WaitResult::MessageArrived;
  return WaitResult::Failed;
}

void Win32Platform::HandleSentMessages() {
  // Looking at the queue hands every message sent to this thread to its
  // window first. Asked only about sent messages and told to remove nothing,
  // the look leaves posted messages, input and painting where they are.
  MSG message;
  ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

WaitResult Win32Platform::WaitForProcessOrMessage(ProcessHandle process) {
  HANDLE handle = ToHandle(process);
  // Without MWMO_INPUTAVAILABLE the wait wakes only for messages that arrived
  // since the queue was last looked at; a message left in the queue by an
  // earlier look (a pump that stopped at WM_QUIT, or one that removed only
  // some messages) would then never wake it.
  const DWORD result = ::MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (result == WAIT_OBJECT_0) return WaitResult::Ended;
  if (result == WAIT_OBJECT_0 + 1) {
    window_.MessageArrived();
    return WaitResult::MessageArrived;
  }
  return WaitResult::Failed;
}

std::optional<uint32_t> Win32Platform::ProcessExitCode(ProcessHandle process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(ToHandle(process), &code)) return std::nullopt;
  return code;
}

void Win32Platform::CloseProcess(ProcessHandle process) {
  if (process != 0) ::CloseHandle(ToHandle(process));
}

std::optional<std::vector<ProcessEntry>> Win32Platform::ListProcesses() {
  // Processes only: a snapshot that also takes modules fails
  // (ERROR_BAD_LENGTH) while a module is being loaded, and a list that
  // cannot be read counts as "not running".
  win32::KernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return std::nullopt;

  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  if (!::Process32FirstW(snapshot.Get(), &entry)) return std::nullopt;

  std::vector<ProcessEntry> processes;
  do {
    processes.push_back({static_cast<int32_t>(entry.th32ProcessID),
                         FromWideBuffer(entry.szExeFile, std::size(entry.szExeFile)),
                         static_cast<int32_t>(entry.th32ParentProcessID)});
  } while (::Process32NextW(snapshot.Get(), &entry));
  return processes;
}

bool Win32Platform::EndProcessById(int32_t process_id, uint32_t exit_code) {
  win32::KernelHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process_id)));
  if (!process) return false;
  return ::TerminateProcess(process.Get(), exit_code) != FALSE;
}

std::optional<Text> Win32Platform::ProcessImagePath(int32_t process_id) {
  // Looked up at run time, as older systems lack it. The limited right is
  // given for most processes, also another user's.
  using ImageNameFunction = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);
  static const auto image_name = LookUp<ImageNameFunction>(L"kernel32", "QueryFullProcessImageNameW");
  if (image_name == nullptr) return std::nullopt;
  win32::KernelHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process_id)));
  if (!process) return std::nullopt;
  std::wstring buffer(32768, L'\0');
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!image_name(process.Get(), 0, buffer.data(), &length) || length == 0) return std::nullopt;
  return FromWide(buffer.data(), length);
}

std::optional<std::vector<FileHolder>> Win32Platform::FileHolders(const Text& path) {
  // Loaded from the system folder only when asked: a run without a log
  // never asks.
  static const HMODULE module = LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return std::nullopt;
  static const auto start = LookUp<decltype(&RmStartSession)>(L"rstrtmgr", "RmStartSession");
  static const auto add = LookUp<decltype(&RmRegisterResources)>(L"rstrtmgr", "RmRegisterResources");
  static const auto list = LookUp<decltype(&RmGetList)>(L"rstrtmgr", "RmGetList");
  static const auto end = LookUp<decltype(&RmEndSession)>(L"rstrtmgr", "RmEndSession");
  if (start == nullptr || add == nullptr || list == nullptr || end == nullptr) return std::nullopt;

  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (start(&session, 0, key) != ERROR_SUCCESS) return std::nullopt;
  const std::wstring file = ToWide(path);
  LPCWSTR files[] = {file.c_str()};
  std::vector<RM_PROCESS_INFO> found;
  DWORD result = add(session, 1, files, 0, nullptr, 0, nullptr);
  // The list may grow between asking its size and reading it.
  bool listed = false;
  for (int attempt = 0; result == ERROR_SUCCESS && !listed && attempt < 3; ++attempt) {
    UINT needed = 0;
    UINT count = static_cast<UINT>(found.size());
    DWORD reasons = 0;
    result = list(session, &needed, &count, found.empty() ? nullptr : found.data(), &reasons);
    if (result == ERROR_MORE_DATA) {
      found.resize(needed);
      result = ERROR_SUCCESS;
    } else if (result == ERROR_SUCCESS) {
      found.resize(count);
      listed = true;
    }
  }
  end(session);
  if (!listed) return std::nullopt;
  std::vector<FileHolder> holders;
  holders.reserve(found.size());
  for (const RM_PROCESS_INFO& process : found)
    holders.push_back({FromWideBuffer(process.strAppName, std::size(process.strAppName)),
                       static_cast<int32_t>(process.Process.dwProcessId)});
  return holders;
}

// --- Text encoding -----------------------------------------------------------

uint32_t Win32Platform::AnsiCodePage() { return GetACP(); }

uint32_t Win32Platform::OemCodePage() { return GetOEMCP(); }

Text Win32Platform::Decode(const std::string& bytes, uint32_t code_page) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return Text();
  const int byte_count = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(code_page, 0, bytes.data(), byte_count, nullptr, 0);
  if (needed <= 0) return Text();
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  const int written = MultiByteToWideChar(code_page, 0, bytes.data(), byte_count, wide.data(), needed);
  if (written <= 0) return Text();
  return FromWide(wide.data(), static_cast<size_t>(written));
}

namespace {

std::string Encoded(const std::wstring& wide, uint32_t code_page, DWORD flags) {
  const int length = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string bytes(static_cast<size_t>(needed), '\0');
  const int written =
      WideCharToMultiByte(code_page, flags, wide.data(), length, bytes.data(), needed, nullptr, nullptr);
  if (written <= 0) return std::string();
  bytes.resize(static_cast<size_t>(written));
  return bytes;
}

}  // namespace

std::string Win32Platform::Encode(const Text& text, uint32_t code_page) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::string();
  const std::wstring wide = win32::ToWideUnits(text);
  std::string bytes = Encoded(wide, code_page, WC_NO_BEST_FIT_CHARS);
  // UTF-8 and GB18030 refuse the flag: they hold every character. The other
  // code pages that refuse it are never a system's code page.
  if (bytes.empty() && GetLastError() == ERROR_INVALID_FLAGS) bytes = Encoded(wide, code_page, 0);
  return bytes;
}

Text Win32Platform::SystemUpper(const Text& text) {
  std::wstring wide = win32::ToWideUnits(text);
  if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return FromWide(wide.data(), wide.size());
}

// --- Windows' own folders ----------------------------------------------------

Text Win32Platform::TempPath() {
  wchar_t buffer[kFolderBufferSize] = {};
  GetTempPathW(kFolderBufferSize, buffer);
  return FromWideBuffer(buffer, kFolderBufferSize);
}

Text Win32Platform::SystemDirectory() {
  wchar_t buffer[kFolderBufferSize] = {};
  GetSystemDirectoryW(buffer, kFolderBufferSize);
  return FromWideBuffer(buffer, kFolderBufferSize);
}

std::optional<Text> Win32Platform::ShellFolder(int csidl) {
  PIDLIST_ABSOLUTE raw_list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &raw_list)) || raw_list == nullptr) {
    return std::nullopt;
  }
  const win32::ItemList list(raw_list);
  // SHGetPathFromIDListW writes at most MAX_PATH characters.
  wchar_t buffer[kFolderBufferSize] = {};
  if (!SHGetPathFromIDListW(list.get(), buffer)) return std::nullopt;
  return FromWideBuffer(buffer, kFolderBufferSize);
}

std::optional<Text> Win32Platform::KnownFolderPath(const Guid& id) {
  using KnownFolderFunction = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);
  const auto known_folder_path = LookUp<KnownFolderFunction>(L"shell32", "SHGetKnownFolderPath");
  if (known_folder_path == nullptr) return std::nullopt;
  GUID folder_id{id.data1, id.data2, id.data3, {}};
  std::copy(std::begin(id.data4), std::end(id.data4), std::begin(folder_id.Data4));
  PWSTR raw_path = nullptr;
  const HRESULT result = known_folder_path(folder_id, 0, nullptr, &raw_path);
  // The shell hands out the text to free even when the call fails.
  const std::unique_ptr<wchar_t, win32::CoTaskMemFreeDeleter> path(raw_path);
  if (FAILED(result) || !path) return std::nullopt;
  return FromWide(path.get());
}

// --- Bitness -----------------------------------------------------------------

bool Win32Platform::Is64BitProcess() { return sizeof(void*) == 8; }

std::optional<bool> Win32Platform::QueryWow64() {
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto is_wow64_process = LookUp<IsWow64ProcessFunction>(L"kernel32", "IsWow64Process");
  if (is_wow64_process == nullptr) return std::nullopt;
  BOOL wow64 = FALSE;
  if (!is_wow64_process(GetCurrentProcess(), &wow64)) return std::nullopt;
  return wow64 != FALSE;
}

bool Win32Platform::FindRedirectionFunctions() {
  disable_redirection_ =
      LookUp<DisableRedirectionFunction>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
  revert_redirection_ = LookUp<RevertRedirectionFunction>(L"kernel32.dll", "Wow64RevertWow64FsRedirection");
  return disable_redirection_ != nullptr && revert_redirection_ != nullptr;
}

bool Win32Platform::DisableFsRedirection(uint64_t& cookie) {
  if (disable_redirection_ == nullptr) return false;
  // The system writes the previous state into the location it is given;
  // hand it one that starts with the caller's value.
  PVOID saved = reinterpret_cast<PVOID>(static_cast<uintptr_t>(cookie));
  const BOOL done = disable_redirection_(&saved);
  cookie = reinterpret_cast<uintptr_t>(saved);
  return done != FALSE;
}

bool Win32Platform::RevertFsRedirection(uint64_t cookie) {
  if (revert_redirection_ == nullptr) return false;
  return revert_redirection_(reinterpret_cast<PVOID>(static_cast<uintptr_t>(cookie))) != FALSE;
}

// --- User interface ----------------------------------------------------------

int Win32Platform::ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) {
  HWND owner_window = owner == BoxOwner::MainWindow ? window_.Handle() : nullptr;
  return MessageBoxW(owner_window, ToWide(text).c_str(), ToWide(title).c_str(), style);
}

void Win32Platform::SetApplicationTitle(const Text& title) { application_title_ = title; }

Text Win32Platform::ApplicationTitle() { return application_title_; }

void Win32Platform::CreateMainWindow() { window_.Create(); }

void Win32Platform::SetCaption(const Text& caption) { window_.SetCaption(caption); }

Text Win32Platform::Caption() { return window_.Caption(); }

int Win32Platform::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

void Win32Platform::PlaceWindow(int left, int top) { window_.Place(left, top); }

void Win32Platform::HideMainWindow() { window_.Hide(); }

void Win32Platform::RunMessageLoop(bool show, const std::function<void()>& on_shown) {
  window_.RunMessageLoop(show, on_shown);
}

void Win32Platform::CloseMainWindow() { window_.Close(); }

void Win32Platform::ProcessMessages() { window_.ProcessMessages(); }

bool Win32Platform::Terminating() { return window_.Terminating(); }

void Win32Platform::SetProgress(int position) { window_.SetProgress(position); }

void Win32Platform::BroadcastFontChange() { ::PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0); }

void Win32Platform::BroadcastSettingChange(const Text& area, uint32_t timeout_ms) {
  const std::wstring wide_area = ToWide(area);
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(wide_area.c_str()),
                        SMTO_ABORTIFHUNG, timeout_ms, &result);
}

void Win32Platform::NotifyAssociationsChanged() {
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// --- Rights: which Windows, and the token's groups ---------------------------

bool Win32Platform::IsNtPlatform() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  return GetVersionExW(&version) != FALSE && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

uint32_t Win32Platform::WindowsMajorVersion() { return GetVersion() & 0xFF; }

bool Win32Platform::FindTokenMembershipCheck() {
  check_token_membership_ = LookUp<CheckTokenMembershipFunction>(L"advapi32.dll", "CheckTokenMembership");
  return check_token_membership_ != nullptr;
}

std::optional<bool> Win32Platform::TokenHasMembership(const Sid& group) {
  if (check_token_membership_ == nullptr) return std::nullopt;
  // CheckTokenMembership only reads the SID.
  Sid sid = group;
  BOOL member = FALSE;
  if (!check_token_membership_(nullptr, sid.data(), &member)) return std::nullopt;
  return member != FALSE;
}

std::optional<std::vector<TokenGroup>> Win32Platform::ReadTokenGroups() {
  HANDLE raw = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &raw)) {
    // A thread that does not impersonate has no token of its own.
    if (GetLastError() != ERROR_NO_TOKEN) return std::nullopt;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
  }
  const win32::KernelHandle token(raw);

  DWORD size = 0;
  if (!GetTokenInformation(token.Get(), TokenGroups, nullptr, 0, &size) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return std::nullopt;
  // TOKEN_GROUPS holds pointers: the buffer must be aligned for them.
  std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
  if (!GetTokenInformation(token.Get(), TokenGroups, buffer.data(), size, &size)) return std::nullopt;

  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  std::vector<TokenGroup> result;
  for (DWORD index = 0; index < groups->GroupCount; ++index) {
    const SID_AND_ATTRIBUTES& group = groups->Groups[index];
    const auto* bytes = static_cast<const uint8_t*>(group.Sid);
    result.push_back({Sid(bytes, bytes + GetLengthSid(group.Sid)), group.Attributes});
  }
  return result;
}

// --- Rights: restart ---------------------------------------------------------

bool Win32Platform::RequestRestart() { return ExitWindowsEx(EWX_REBOOT, 0) != FALSE; }

bool Win32Platform::EnableShutdownPrivilege() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
  const win32::KernelHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  if (!LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) return false;
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  return AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr) != FALSE;
}

// --- The run's log -----------------------------------------------------------

LocalTime Win32Platform::Now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

SystemError Win32Platform::LastError() {
  // Read before anything else can overwrite it.
  const DWORD code = GetLastError();
  wchar_t* raw = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const std::unique_ptr<wchar_t, win32::LocalFreeDeleter> words(raw);
  Text text = length != 0 && words ? FromWide(words.get(), length) : Text();
  // The system ends its words with a line break.
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
    text.pop_back();
  return {code, text};
}
