// The stand-in program of the end-to-end tests. Copies of it, under whatever
// file name a test needs, play the installed application's programs:
//
//   e2e_helper.exe --sleep        a running program: sleeps until it is ended
//                                 (at most ten minutes, so nothing outlives a
//                                 forgotten test for long)
//   e2e_helper.exe --hold-lock NAME
//                                 another run of the uninstaller: makes the
//                                 named mutex NAME, holds it and sleeps as
//                                 --sleep does
//   e2e_helper.exe <anything>     a command: appends one line to the file named
//                                 by E2E_RECORD (when set), waits E2E_SLEEP_MS
//                                 milliseconds (when set) and exits with the
//                                 code in E2E_EXIT_CODE (default 0); with
//                                 E2E_PROBE set, it then asks the uninstaller's
//                                 window whether it still handles messages
//                                 and writes "answers" or "silent" into the
//                                 file E2E_PROBE names
//   e2e_helper.exe --broadcast    a command that, after recording its start,
//                                 sends WM_SETTINGCHANGE "Environment" to every
//                                 top-level window and waits, without a time
//                                 limit, until each has answered (as setup
//                                 programs announce a changed environment)
//   e2e_helper.exe --close-uninstaller
//                                 a command that, after recording its start,
//                                 asks the uninstaller's window to close as
//                                 its close box does (WM_SYSCOMMAND SC_CLOSE)
//   e2e_helper.exe --end-parent   a command that, after recording its start,
//                                 ends the program that started it (the
//                                 uninstaller, waiting for it) from outside,
//                                 as taskkill /F does, with the exit code in
//                                 E2E_PARENT_EXIT_CODE (default 1)
//
// The recorded line is "<own path>|<working folder>|<command line>" in UTF-8,
// ended by CR LF, so a test can see which program ran, where, and with what.
#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cwchar>
#include <string>

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[32768];
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  if (length == 0 || length >= 32768) return {};
  return std::wstring(buffer, length);
}

std::wstring ModulePath() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

std::wstring CurrentFolder() {
  std::wstring folder(32768, L'\0');
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  folder.resize(length < folder.size() ? length : 0);
  return folder;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                      nullptr);
  return result;
}

// Several helpers may record at once: open for appending and retry while
// another one holds the file.
void Record(const std::wstring& file, const std::wstring& line) {
  const std::string bytes = Utf8(line + L"\r\n");
  for (int attempt = 0; attempt < 200; ++attempt) {
    HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      CloseHandle(handle);
      return;
    }
    Sleep(10);
  }
}

// The argument `index` after the program's path; empty when there is none.
std::wstring Argument(int index) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring found;
  if (arguments != nullptr) {
    if (count > index) found = arguments[index];
    LocalFree(arguments);
  }
  return found;
}

// Sends the main window of the running uninstaller an empty message and
// waits up to three seconds for it to be handled: a program that waits for
// this one while processing its messages answers, one that blocks does not.
void ProbeUninstallerWindow(const std::wstring& file) {
  HWND window = FindWindowW(L"TForm1", nullptr);
  DWORD_PTR result = 0;
  const bool answers =
      window != nullptr && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &result) != 0;
  Record(file, answers ? L"answers" : L"silent");
}

// Makes the named mutex and holds it. It gets an access list of its own, as
// the uninstaller's: Wine gives an object made without one no owner, where
// Windows gives it its maker's, and the uninstaller trusts no lock without.
bool HoldLock(const std::wstring& name) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const bool held = CreateMutexW(&attributes, TRUE, name.c_str()) != nullptr;
  LocalFree(descriptor);
  return held;
}

// The process that started this one, as the system's process list names it;
// 0 when it cannot be found.
DWORD ParentProcessId() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  CloseHandle(snapshot);
  return parent;
}

// Ends the process that started this one at once, as Task Manager and
// taskkill /F do; false when it cannot be opened or ended.
bool EndParent(UINT exitCode) {
  HANDLE parent = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, ParentProcessId());
  if (parent == nullptr) return false;
  const bool ended = TerminateProcess(parent, exitCode) && WaitForSingleObject(parent, 5000) == WAIT_OBJECT_0;
  CloseHandle(parent);
  return ended;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring mode = Argument(1);
  if (mode == L"--hold-lock" && !HoldLock(Argument(2))) return 1;
  if (mode == L"--sleep" || mode == L"--hold-lock") {
    Sleep(10 * 60 * 1000);
    return 0;
  }
  const std::wstring record = Environment(L"E2E_RECORD");
  if (!record.empty()) Record(record, ModulePath() + L"|" + CurrentFolder() + L"|" + GetCommandLineW());
  if (mode == L"--broadcast") {
    SendMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"));
  } else if (mode == L"--close-uninstaller") {
    if (HWND window = FindWindowW(L"TForm1", nullptr)) PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (mode == L"--end-parent") {
    const std::wstring code = Environment(L"E2E_PARENT_EXIT_CODE");
    if (!EndParent(code.empty() ? 1 : static_cast<UINT>(std::wcstoul(code.c_str(), nullptr, 0)))) return 2;
  }
  const std::wstring sleep = Environment(L"E2E_SLEEP_MS");
  if (!sleep.empty()) Sleep(static_cast<DWORD>(std::wcstoul(sleep.c_str(), nullptr, 10)));
  const std::wstring probe = Environment(L"E2E_PROBE");
  if (!probe.empty()) ProbeUninstallerWindow(probe);
  const std::wstring exitCode = Environment(L"E2E_EXIT_CODE");
  return exitCode.empty() ? 0 : static_cast<int>(std::wcstoul(exitCode.c_str(), nullptr, 0));
}
