// Processes on real Windows: this process, starting, waiting for and ending
// programs, who holds a file open, and named locks and events.
#include "system/win32/win32_platform.h"
// After windows.h, which they need.
#include <aclapi.h>
#include <restartmanager.h>
#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "system/win32/handles.h"
#include "system/win32/look_up.h"
#include "system/win32/token_user.h"
#include "system/win32/wide_text.h"

using win32::FromWide;
using win32::FromWideBuffer;
using win32::LookUp;
using win32::ProcessDefaultOwner;
using win32::ProcessUser;
using win32::SidOf;
using win32::ToWide;

namespace {

// Paths with the long-path prefix are at most 32767 characters; a module
// path buffer never needs to grow past this.
constexpr size_t kLongestModulePath = 32768;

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

// --- Named locks and events --------------------------------------------------

// Mutexes and events that only SYSTEM, Administrators and the user this
// process runs as may use, kept until the process ends.

namespace {

// What the program needs of the lock: to wait for it, give it back and read
// who made it.
constexpr DWORD kLockAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL;

// What the program needs of an event: to set it and to look at it.
constexpr DWORD kEventAccess = SYNCHRONIZE | EVENT_MODIFY_STATE;

// Full rights for SYSTEM, Administrators and `user`, and nothing for anybody
// else: who may wait for the lock may take it, and may keep it for ever by
// keeping it open; who may set an event may say what it stands for. "P"
// takes nothing from the namespace.
std::optional<std::wstring> AccessListFor(const Sid& user) {
  wchar_t* raw = nullptr;
  if (!ConvertSidToStringSidW(const_cast<uint8_t*>(user.data()), &raw)) return std::nullopt;
  const std::unique_ptr<wchar_t, win32::LocalFreeDeleter> text(raw);
  return L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + std::wstring(text.get()) + L")";
}

using OwnedDescriptor = std::unique_ptr<void, win32::LocalFreeDeleter>;

const std::optional<Sid>& OwnUser() {
  // The process's user does not change while it runs.
  static const std::optional<Sid> user = ProcessUser();
  return user;
}

// That access list for the user this process runs as, ready for the object
// to be made; none when the user or the list cannot be had.
OwnedDescriptor OwnAccessList() {
  const std::optional<Sid>& user = OwnUser();
  const std::optional<std::wstring> access_list = user ? AccessListFor(*user) : std::nullopt;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!access_list || !ConvertStringSecurityDescriptorToSecurityDescriptorW(access_list->c_str(),
                                                                            SDDL_REVISION_1, &raw, nullptr))
    return nullptr;
  return OwnedDescriptor(raw);
}

// Whether the object was made by SYSTEM, Administrators, TrustedInstaller or
// `user`: nobody else can have opened a lock made so. Its owner tells: the
// maker's user, or the owner its token gives what it makes, Administrators
// for an elevated administrator. Wine gives every process's objects Domain
// Users: the owner this process gives its own counts too.
bool MadeByTrustedPrincipal(HANDLE object, const Sid& user) {
  static const std::optional<Sid> own_default_owner = ProcessDefaultOwner();
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  const DWORD result = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                       nullptr, nullptr, &raw);
  const win32::SecurityDescriptor descriptor(raw);
  if (result != ERROR_SUCCESS || owner == nullptr) return false;
  const Sid bytes = SidOf(owner);
  return IsTrustedPrincipal(bytes) || bytes == user || bytes == own_default_owner;
}

}  // namespace

LockOutcome Win32Platform::TakeNamedLock(const Text& name, LockKeeping keeping) {
  const OwnedDescriptor descriptor = OwnAccessList();
  if (!descriptor) return LockOutcome::Refused;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};

  win32::KernelHandle lock(CreateMutexExW(&attributes, ToWide(name).c_str(), 0, kLockAccess));
  if (!lock) return LockOutcome::Refused;
  // One that was there already keeps the access list its maker gave it.
  if (GetLastError() == ERROR_ALREADY_EXISTS && !MadeByTrustedPrincipal(lock.Get(), *OwnUser()))
    return LockOutcome::MadeByAnother;
  switch (WaitForSingleObject(lock.Get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder ended without giving it back
      break;
    case WAIT_TIMEOUT:
      return LockOutcome::Held;
    default:
      return LockOutcome::Refused;
  }
  if (keeping == LockKeeping::GiveBackAtOnce) {
    ReleaseMutex(lock.Get());
    return LockOutcome::Taken;
  }
  // Kept open to the end: Windows gives the lock back when the process
  // ends, however it ends.
  kept_locks_.push_back(std::move(lock));
  return LockOutcome::Taken;
}

bool Win32Platform::MakeNamedEvent(const Text& name) {
  const OwnedDescriptor descriptor = OwnAccessList();
  if (!descriptor) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  win32::KernelHandle event(
      CreateEventExW(&attributes, ToWide(name).c_str(), CREATE_EVENT_MANUAL_RESET, kEventAccess));
  if (!event) return false;
  // Somebody made one of that name first, and could set it.
  if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
  made_events_.emplace_back(name, std::move(event));
  return true;
}

std::optional<bool> Win32Platform::NamedEventIsSet(const Text& name) {
  for (const auto& [made, event] : made_events_) {
    if (made != name) continue;
    switch (WaitForSingleObject(event.Get(), 0)) {
      case WAIT_OBJECT_0:
        return true;
      case WAIT_TIMEOUT:
        return false;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

bool Win32Platform::SetNamedEvent(const Text& name) {
  const win32::KernelHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, ToWide(name).c_str()));
  return event && SetEvent(event.Get()) != FALSE;
}
