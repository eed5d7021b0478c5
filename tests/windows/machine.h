// The machine as the end-to-end tests see it: paths of the programs under test,
// small owners for Windows handles, and read-only inspection of files, folders,
// registry keys and running processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// A failure of the harness itself, not of the program under test. Thrown out
// of a test, GoogleTest reports it as that test's failure.
class HarnessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws HarnessError naming `what` and the last Windows error code.
[[noreturn]] void FailWithLastError(std::wstring_view what);

std::string Utf8(std::wstring_view text);
// Text in a code page (CP_UTF8, CP_ACP, ...).
std::string Narrow(std::wstring_view text, unsigned codePage);
std::wstring Wide(std::string_view utf8);

// --- Paths -----------------------------------------------------------------

// An absolute local path in the form with the long-path prefix, so that file
// operations are not limited to 259 characters. Other paths come back as given.
std::wstring LongForm(const std::wstring& path);
std::wstring JoinPath(const std::wstring& folder, std::wstring_view name);
// The text after the last "\" (or the whole path).
std::wstring FileNameOf(const std::wstring& path);
// The text before the last "\" (or the empty text).
std::wstring ParentOf(const std::wstring& path);
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b);
// The value of an environment variable of this process; empty when it has none.
std::wstring EnvironmentValue(const wchar_t* name);

// A file that the build puts next to this test program.
std::wstring NextToTestProgram(const wchar_t* fileName);
// The program under test: %UNINSTALL_EXE%, or Uninstall.exe next to this program.
const std::wstring& UninstallExePath();
// The stand-in program (see helper/e2e_helper.cpp): %E2E_HELPER_EXE%, or
// e2e_helper.exe next to this program (e2e_helper32.exe next to the 32-bit
// test program).
const std::wstring& HelperExePath();
// The checker for configuration files: %UNINSTCHECK_EXE%, or uninstcheck.exe
// next to this program.
const std::wstring& UninstcheckExePath();
// The window hook of this program's bitness (see hook/e2e_hook.cpp):
// %E2E_HOOK_DLL%, or e2e_hook.dll next to this program (e2e_hook32.dll next to
// the 32-bit test program).
const std::wstring& HookDllPath();
// For the 64-bit test program, which watches the 32-bit release: the 32-bit
// hook (%E2E_HOOK32_DLL%, or e2e_hook32.dll next to this program) and the
// 32-bit program that sets it (%E2E_HOOK_HOST32_EXE%, or e2e_hook_host32.exe).
const std::wstring& Hook32DllPath();
const std::wstring& HookHost32ExePath();
// The self-registering COM server built for 32 or 64 bits (see
// comserver/e2e_comserver.cpp): %E2E_COMSERVER32_DLL% or %E2E_COMSERVER_DLL%,
// or e2e_comserver32.dll or e2e_comserver.dll next to this program.
const std::wstring& ComServerPath(int bits);
// The folder of this run's test folders, created on first use, removed by
// RemoveRunRoot at the end of the run.
const std::wstring& RunRoot();
void RemoveRunRoot();
// Deletes a file or a whole folder tree, clearing read-only attributes; true
// when nothing is left. Tolerates paths that do not exist.
bool DeletePath(const std::wstring& path);

// --- Bitness ----------------------------------------------------------------

// 32 or 64: the bitness of a Windows program or DLL, read from its PE header.
int ExecutableBits(const std::wstring& path);
// The program under test's bitness: 32 for the release, 64 for the 64-bit
// build. The runner names it in E2E_PROGRAM_BITS too; a value there that the
// file contradicts is a fault of the set-up (HarnessError).
int ProgramBits();
// Whether this Windows is a 64-bit one (this test program may be 32-bit).
bool WindowsIs64Bit();
// Whether the program under test answers that it runs on 64-bit Windows
// (IsWow64): the release does so on 64-bit Windows, the 64-bit build always,
// as the release would there.
bool ProgramSees64BitWindows();
// Whether Windows redirects the program's system folder: the release on
// 64-bit Windows. The 64-bit build's switches of the redirection do nothing.
bool ProgramIsRedirected();
// Whether this Windows runs 32-bit programs: 32-bit Windows does, and 64-bit
// Windows does where its 32-bit part is there (Wine without wine32 lacks it,
// and then only the 64-bit build is tested). Asked once, of SysWOW64's cmd.
bool Runs32BitPrograms();

// --- Handles -----------------------------------------------------------------

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void Reset() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

class UniqueKey {
 public:
  UniqueKey() = default;
  explicit UniqueKey(HKEY key) : key_(key) {}
  ~UniqueKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  UniqueKey(UniqueKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  UniqueKey& operator=(UniqueKey&& other) noexcept {
    if (this != &other) {
      if (key_ != nullptr) RegCloseKey(key_);
      key_ = other.key_;
      other.key_ = nullptr;
    }
    return *this;
  }
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;

  HKEY Get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

// --- Registry ----------------------------------------------------------------

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users };

// The registry view a key is opened in: the process's own (the 64-bit one for
// the 64-bit test program), or one chosen explicitly (KEY_WOW64_64KEY,
// KEY_WOW64_32KEY). 32-bit Windows has one view, which all three name.
enum class View { Default, Bits64, Bits32 };

// The view the program under test opens without a view flag: the 32-bit one
// for the release on 64-bit Windows, the 64-bit one for the 64-bit build.
View ProgramOwnView();

HKEY RootKey(Root root);
REGSAM ViewFlag(View view);
std::wstring RootName(Root root);

// A typed registry value.
struct RegValue {
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;

  static RegValue String(std::wstring_view text);
  static RegValue ExpandString(std::wstring_view text);
  static RegValue MultiString(const std::vector<std::wstring>& texts);
  static RegValue Dword(uint32_t number);
  static RegValue Qword(uint64_t number);
  static RegValue Binary(std::vector<uint8_t> bytes);

  // The text of a REG_SZ or REG_EXPAND_SZ value without its closing NUL.
  std::optional<std::wstring> Text() const;
  std::optional<uint32_t> Number() const;

  bool operator==(const RegValue&) const = default;
};

std::string Describe(const RegValue& value);

// --- Inspection ---------------------------------------------------------------

struct Machine {
  // Files and folders; paths may be of any length.
  static bool FileExists(const std::wstring& path);  // a file, not a folder
  static bool FolderExists(const std::wstring& path);
  static bool PathExists(const std::wstring& path);
  static std::optional<DWORD> Attributes(const std::wstring& path);
  static std::optional<std::string> ReadBytes(const std::wstring& path);
  // Names of the entries of a folder, sorted; empty when it does not exist.
  static std::vector<std::wstring> FolderEntries(const std::wstring& path);

  // Registry, in the given view.
  static bool KeyExists(Root root, View view, const std::wstring& key);
  static bool ValueExists(Root root, View view, const std::wstring& key, const std::wstring& name);
  static std::optional<RegValue> ReadValue(Root root, View view, const std::wstring& key,
                                           const std::wstring& name);
  static std::vector<std::wstring> SubkeyNames(Root root, View view, const std::wstring& key);
  static std::vector<std::wstring> ValueNames(Root root, View view, const std::wstring& key);

  // Processes, by executable file name (compared ignoring case).
  static std::vector<DWORD> ProcessesNamed(const std::wstring& exeName);
  static bool ProcessRunning(const std::wstring& exeName);

  // The primary screen, in pixels.
  static int ScreenWidth();
  static int ScreenHeight();
};

}  // namespace e2e
