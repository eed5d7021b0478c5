// The one interface to the operating system. Everything outside system/win32
// and system/sim reaches Windows through Sys(); no Windows type crosses it.
//
// Operations sit at the level the uninstaller needs them and return the
// results it relies on. Logic belongs to the callers, not here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system/text.h"

// Message box answers and style bits, with the values Windows uses.
namespace mb {
constexpr uint32_t Ok = 0x0;
constexpr uint32_t AbortRetryIgnore = 0x2;
constexpr uint32_t YesNo = 0x4;
constexpr uint32_t IconError = 0x10;
constexpr uint32_t IconQuestion = 0x20;
constexpr uint32_t IconWarning = 0x30;
constexpr uint32_t IconInformation = 0x40;
constexpr uint32_t DefButton2 = 0x100;
constexpr uint32_t Topmost = 0x40000;

constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdAbort = 3;
constexpr int IdRetry = 4;
constexpr int IdIgnore = 5;
constexpr int IdYes = 6;
constexpr int IdNo = 7;
}  // namespace mb

// Who owns a message box: nobody, or the program's main window.
enum class BoxOwner { None, MainWindow };

// Window show modes, with the values Windows uses.
constexpr uint16_t kShowHide = 0;
constexpr uint16_t kShowNormal = 1;
constexpr uint16_t kShowMinimized = 2;
constexpr uint16_t kShowMaximized = 3;

// Exit code that Windows reports for a process that has not ended.
constexpr uint32_t kStillActive = 259;

// File attributes, with the values Windows uses.
constexpr uint32_t kAttributeReadOnly = 0x1;
constexpr uint32_t kAttributeHidden = 0x2;
constexpr uint32_t kAttributeFolder = 0x10;
constexpr uint32_t kAttributeNormal = 0x80;
constexpr uint32_t kAttributeReparsePoint = 0x400;  // a link (junction or symbolic link)

// One entry of a folder listing: its name and attributes.
struct FolderEntry {
  Text name;
  uint32_t attributes;
};

// A process handle handed out by the platform; 0 stands for none. Give
// every handle back with CloseProcess.
using ProcessHandle = uint64_t;

// One entry of the system's process list.
struct ProcessEntry {
  int32_t id;
  Text exe_file;          // the executable's file name, as the system lists it
  int32_t parent_id = 0;  // the process that started it (it may have ended since)
};

// What a wait on a process ended with.
enum class WaitResult { Ended, MessageArrived, Failed };

// A security identifier in its binary form, as Windows lays it out.
using Sid = std::vector<uint8_t>;

// The SID of a group of the built-in domain (S-1-5-32-rid).
Sid BuiltinGroupSid(uint32_t rid);

// Attribute bits of a group in an access token, with the values Windows uses.
constexpr uint32_t kGroupEnabled = 0x4;
constexpr uint32_t kGroupUseForDenyOnly = 0x10;

// One group of an access token.
struct TokenGroup {
  Sid sid;
  uint32_t attributes;
};

// A GUID in the layout Windows uses.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  bool operator==(const Guid&) const = default;
};

// What a type library declares about itself: the values under which it is
// registered.
struct TypeLibraryIdentity {
  Guid guid;
  uint16_t major = 0;
  uint16_t minor = 0;
  uint32_t lcid = 0;
  uint32_t syskind = 0;  // SYS_WIN16 0, SYS_WIN32 1, SYS_MAC 2, SYS_WIN64 3
  bool operator==(const TypeLibraryIdentity&) const = default;
};

// Predefined registry keys the program works under.
enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users };

// Registry access values and view flags, with the values Windows uses.
constexpr uint32_t kKeyAllAccess = 0xF003F;
constexpr uint32_t kKeyWow64_64Key = 0x100;
constexpr uint32_t kKeyWow64_32Key = 0x200;
constexpr uint32_t kKeyViewFlags = kKeyWow64_64Key | kKeyWow64_32Key;
// What an existence test asks for: STANDARD_RIGHTS_READ, KEY_QUERY_VALUE and
// KEY_ENUMERATE_SUB_KEYS.
constexpr uint32_t kKeyReadRights = 0x20009;

// Registry value types, with the values Windows uses.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;

// A registry value as stored: its type and its bytes.
struct RegistryValue {
  uint32_t type = 0;
  std::string data;
  bool operator==(const RegistryValue&) const = default;
};

// An open registry key handed out by the platform; 0 stands for none. Give
// every key back with CloseRegistryKey.
using RegistryKey = uint64_t;

// A moment of the local clock, as GetLocalTime gives it.
struct LocalTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

// Why the last call that failed failed: the system's error code and the
// system's words for it.
struct SystemError {
  uint32_t code = 0;
  Text text;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Process -----------------------------------------------------------
  // The command-line arguments after the program's own path.
  virtual std::vector<Text> CommandLineArguments() = 0;
  // The full path of the program's own file.
  virtual Text ModulePath() = 0;
  // GetCurrentProcessId: this process's id.
  virtual int32_t CurrentProcessId() = 0;
  // Ends the process at once with `code`. Nothing after it runs.
  [[noreturn]] virtual void EndProcess(uint32_t code) = 0;

  // --- Files -------------------------------------------------------------
  // True when a file (not a folder) exists at `path`.
  virtual bool FileExists(const Text& path) = 0;
  // True when a folder exists at `path`.
  virtual bool FolderExists(const Text& path) = 0;
  // Reads a whole file; nullopt when it cannot be opened or read.
  virtual std::optional<std::string> ReadWholeFile(const Text& path) = 0;
  // DeleteFileW: false when the file could not be deleted.
  virtual bool RemoveFile(const Text& path) = 0;
  // GetFileAttributesW: nullopt when nothing exists at the path.
  virtual std::optional<uint32_t> ReadAttributes(const Text& path) = 0;
  // SetFileAttributesW.
  virtual bool WriteAttributes(const Text& path, uint32_t attributes) = 0;
  // RemoveDirectoryW: removes an empty folder, or a folder link as a link
  // (never what it points to). False when refused.
  virtual bool RemoveFolder(const Text& path) = 0;
  // FindFirstFileW and FindNextFileW over `pattern` (a folder followed by
  // "\*.*"): every entry with its name and attributes, in the system's order;
  // "." and ".." are listed where the system lists them. nullopt when the
  // search cannot start (no such folder, no access).
  virtual std::optional<std::vector<FolderEntry>> ListFolder(const Text& pattern) = 0;
  // GetShortPathNameW: the short (8.3) form of an existing path, which is the
  // path itself where the file system keeps no short names; nullopt when the
  // path does not exist or the call fails.
  virtual std::optional<Text> ShortPathName(const Text& path) = 0;
  // The path of an existing file or folder with every link on the way
  // resolved, a link at its end included, and every short name long:
  // GetFinalPathNameByHandleW (looked up at run time) of it opened with
  // FILE_FLAG_BACKUP_SEMANTICS, as Windows gives it (with the long-path
  // prefix). nullopt when it cannot be opened or the function is missing.
  virtual std::optional<Text> FinalPath(const Text& path) = 0;
  // GetCurrentDirectoryW.
  virtual Text CurrentFolder() = 0;

  // --- Starting and watching programs -------------------------------------
  // ShellExecuteExW without a window of its own and without the shell's
  // error dialogs: the verb "runas" when `elevated`, else the file's default
  // verb; no working folder. With `want_process`, `process` receives the
  // started process when the shell hands one back (0 otherwise). False when
  // the shell refused the request.
  virtual bool ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated,
                          bool want_process, ProcessHandle& process) = 0;
  // Waits, without a time limit, until the process ends or another thread
  // or program sends a message to this program's windows (SendMessageW, a
  // broadcast), using no processor time meanwhile. Posted messages, input
  // and painting do not end the wait.
  virtual WaitResult WaitForProcessOrSentMessage(ProcessHandle process) = 0;
  // Handles the messages other threads and programs have sent to this
  // program's windows, and nothing else: posted messages, input and painting
  // stay where they are.
  virtual void HandleSentMessages() = 0;
  // Waits until the process ends or a window message arrives for this
  // program, using no processor time meanwhile.
  virtual WaitResult WaitForProcessOrMessage(ProcessHandle process) = 0;
  // GetExitCodeProcess: kStillActive while it runs; nullopt on failure.
  virtual std::optional<uint32_t> ProcessExitCode(ProcessHandle process) = 0;
  virtual void CloseProcess(ProcessHandle process) = 0;
  // The running processes in the order the system lists them; nullopt when
  // the list cannot be read.
  virtual std::optional<std::vector<ProcessEntry>> ListProcesses() = 0;
  // Opens the process for termination and ends it with `exit_code`. False
  // when it could not be opened or the termination was refused.
  virtual bool EndProcessById(int32_t process_id, uint32_t exit_code) = 0;

  // --- Text encoding -----------------------------------------------------
  // The system's ANSI code page (1252, 1251, 65001, ...): the one of text
  // files without a byte-order mark, such as configuration files.
  virtual uint32_t AnsiCodePage() = 0;
  // The system's OEM code page (437, 850, 866, 932, 65001, ...): the one cmd
  // reads batch files in.
  virtual uint32_t OemCodePage() = 0;
  // Converts bytes in a code page to text.
  virtual Text Decode(const std::string& bytes, uint32_t code_page) = 0;
  // Converts text to a code page. A character the code page lacks becomes
  // its default character, never a look-alike (which could name another
  // file).
  virtual std::string Encode(const Text& text, uint32_t code_page) = 0;
  // Upper case by the system's rules (all letters, not only ASCII).
  virtual Text SystemUpper(const Text& text) = 0;

  // --- Folders and bitness -----------------------------------------------
  // What GetTempPathW gives with a buffer of 260 characters (up to its NUL).
  virtual Text TempPath() = 0;
  // What GetSystemDirectoryW gives with a buffer of 260 characters.
  virtual Text SystemDirectory() = 0;
  // A shell folder by its CSIDL number; nullopt when the shell has none.
  virtual std::optional<Text> ShellFolder(int csidl) = 0;
  // SHGetKnownFolderPath (looked up at run time) of the folder with this id;
  // nullopt when the function is missing or the shell has no such folder.
  virtual std::optional<Text> KnownFolderPath(const Guid& id) = 0;
  // True when this program is a 64-bit process (the build for 64-bit
  // Windows): it runs on 64-bit Windows and has no file-system redirection.
  virtual bool Is64BitProcess() = 0;
  // IsWow64Process for this process, looked up at run time: nullopt when
  // the function is missing or the call fails.
  virtual std::optional<bool> QueryWow64() = 0;
  // Looks up Wow64DisableWow64FsRedirection and
  // Wow64RevertWow64FsRedirection; false when either is missing.
  virtual bool FindRedirectionFunctions() = 0;
  // Calls the disable function, which saves the previous state in `cookie`.
  virtual bool DisableFsRedirection(uint64_t& cookie) = 0;
  // Calls the revert function that the last FindRedirectionFunctions found
  // with a saved state; false, calling nothing, when it found none.
  virtual bool RevertFsRedirection(uint64_t cookie) = 0;

  // --- User interface ----------------------------------------------------
  // A modal MessageBoxW; returns the answer (mb::Id...).
  virtual int ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) = 0;
  virtual void SetApplicationTitle(const Text& title) = 0;
  virtual Text ApplicationTitle() = 0;
  // Creates the main window, not yet shown: client area 348 x 42, centred
  // on the screen, with the progress bar at 0. The user cannot close it (its
  // close box, Alt+F4 and WM_CLOSE are ignored): only CloseMainWindow does.
  virtual void CreateMainWindow() = 0;
  virtual void SetCaption(const Text& caption) = 0;
  virtual Text Caption() = 0;
  // Width of the primary screen in pixels.
  virtual int ScreenWidth() = 0;
  // Switches the window from centred to an explicit left and top edge.
  virtual void PlaceWindow(int left, int top) = 0;
  // Hides the main window and the program's taskbar button.
  virtual void HideMainWindow() = 0;
  // Shows the main window (unless `show` is false: a silent run never shows
  // a window or a taskbar button) and runs the message loop until the window
  // is closed. `on_shown` runs once, from inside the loop, after the window
  // was shown; messages processed within it never run it again.
  virtual void RunMessageLoop(bool show, const std::function<void()>& on_shown) = 0;
  // Closes the main window; the message loop then ends.
  virtual void CloseMainWindow() = 0;
  // Processes every pending window message, then returns.
  virtual void ProcessMessages() = 0;
  // True once the application is terminating: its main window closed, or
  // told to quit (WM_QUIT, as when the session ends).
  virtual bool Terminating() = 0;
  virtual void SetProgress(int position) = 0;
  // Posts WM_FONTCHANGE to every top-level window.
  virtual void BroadcastFontChange() = 0;
  // Sends WM_SETTINGCHANGE with `area` to every top-level window, passing
  // over windows that hang, each given `timeout_ms`.
  virtual void BroadcastSettingChange(const Text& area, uint32_t timeout_ms) = 0;

  // --- Commands and rights -----------------------------------------------
  // ShellExecuteW with no window and no verb (the file's default action),
  // `folder` as the working folder (none when empty). What the shell makes
  // of it is not reported.
  virtual void ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) = 0;
  // SetCurrentDirectoryW.
  virtual bool SetCurrentFolder(const Text& path) = 0;
  // SHChangeNotify with SHCNE_ASSOCCHANGED.
  virtual void NotifyAssociationsChanged() = 0;
  // AddFontResourceW: the number of fonts added, 0 on failure.
  virtual int LoadFontFile(const Text& path) = 0;
  // True on the Windows NT family (VER_PLATFORM_WIN32_NT).
  virtual bool IsNtPlatform() = 0;
  // The low byte of GetVersion(): the major version of Windows.
  virtual uint32_t WindowsMajorVersion() = 0;
  // Looks up CheckTokenMembership in advapi32; false when it is missing.
  virtual bool FindTokenMembershipCheck() = 0;
  // CheckTokenMembership for the calling thread's token (or the process's
  // when the thread does not impersonate); nullopt when the call fails.
  virtual std::optional<bool> TokenHasMembership(const Sid& group) = 0;
  // The groups of the thread's token, or of the process's token when the
  // thread does not impersonate; nullopt when the token cannot be read.
  virtual std::optional<std::vector<TokenGroup>> ReadTokenGroups() = 0;

  // --- Elevated runs -------------------------------------------------------
  // True when this process runs elevated (TokenElevation of its token) or as
  // LocalSystem (the token's user is S-1-5-18). False when the token cannot
  // be read.
  virtual bool IsElevatedOrSystem() = 0;
  // What GetSystemWindowsDirectoryW gives with a buffer of 260 characters:
  // the Windows folder shared by every user.
  virtual Text SystemWindowsDirectory() = 0;
  // A number from the system's random generator (RtlGenRandom); nullopt
  // when it fails.
  virtual std::optional<uint64_t> RandomNumber() = 0;
  // CreateDirectoryW with an access list of its own that gives full control
  // to Administrators and SYSTEM and to nobody else, inherited by what is
  // made inside and nothing inherited from the folder above. False when
  // anything exists at the path already or the folder cannot be made.
  virtual bool CreateProtectedFolder(const Text& path) = 0;
  // Makes a new file (CREATE_NEW) with `bytes`: false when anything exists at
  // the path already, or the file cannot be made or written (a file half
  // written is deleted again).
  virtual bool CreateNewFile(const Text& path, const std::string& bytes) = 0;
  // Turns on the process's redirection trust mitigation
  // (SetProcessMitigationPolicy, looked up at run time): links that users
  // without administrator rights made are not followed. False where Windows
  // does not offer it.
  virtual bool EnforceRedirectionTrust() = 0;

  // --- Restart -------------------------------------------------------------
  // ExitWindowsEx(EWX_REBOOT, 0): false when Windows refused to start the
  // restart (for example because the shutdown privilege is not enabled).
  virtual bool RequestRestart() = 0;
  // Opens this process's access token with TOKEN_ADJUST_PRIVILEGES and
  // TOKEN_QUERY, looks up "SeShutdownPrivilege" and enables it with
  // AdjustTokenPrivileges. False when the token cannot be opened, the
  // privilege cannot be looked up or the adjusting call fails. (Like the
  // call, true when the token lacks the privilege altogether.)
  virtual bool EnableShutdownPrivilege() = 0;

  // --- Components: fonts, type libraries, rewritten files ------------------
  // RemoveFontResourceW: false when the file was not loaded as a font.
  virtual bool UnloadFontFile(const Text& path) = 0;
  // LoadTypeLib (without registering anything) and the library's
  // GetLibAttr: the identity the file itself declares. nullopt when the
  // file holds no type library or its attributes cannot be read.
  virtual std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text& path) = 0;
  // UnRegisterTypeLib with the identity's GUID, major and minor version,
  // locale and system kind: false when the system refused.
  virtual bool UnregisterTypeLibrary(const TypeLibraryIdentity& identity) = 0;
  // Replaces the whole content of a file (creating it when missing): false
  // when it cannot be opened for writing (read-only, held open by another
  // program) or not every byte could be written.
  virtual bool WriteWholeFile(const Text& path, const std::string& bytes) = 0;
  // Replaces the content of the existing file at `path` so that it is never
  // half written: the bytes go to a new file at `temporary` (in the same
  // folder; created new, never over anything that exists there), which then
  // takes the file's place with the file's attributes and access list
  // (ReplaceFileW). False when any step fails; the file then stays as it
  // was and the temporary file is deleted again, unless the system had
  // already removed the file and the temporary file is all that is left of
  // it.
  virtual bool ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) = 0;

  // --- Registry ----------------------------------------------------------
  // Keys are named by a path below a predefined key; the view flag in
  // `access` picks the registry view, as in RegOpenKeyExW.
  // Opens an existing key with `access`; 0 when it is missing or the access
  // is refused. Creates nothing.
  virtual RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) = 0;
  // Opens a key, creating it and its missing parents; 0 when refused.
  virtual RegistryKey CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) = 0;
  virtual void CloseRegistryKey(RegistryKey key) = 0;
  // Deletes one key that has no subkeys, in the view of `access` where the
  // system can delete in a chosen view (RegDeleteKeyExW); false when refused.
  virtual bool RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) = 0;
  // The names of the subkeys or of the values of an open key; nullopt when
  // they cannot be listed.
  virtual std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) = 0;
  virtual std::optional<std::vector<Text>> RegistryValueNames(RegistryKey key) = 0;
  // Values of an open key; the empty name is the key's default value.
  virtual bool RegistryValueExists(RegistryKey key, const Text& name) = 0;
  virtual std::optional<RegistryValue> ReadRegistryValue(RegistryKey key, const Text& name) = 0;
  // Creates or replaces a value; false when refused.
  virtual bool WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) = 0;
  virtual bool RemoveRegistryValue(RegistryKey key, const Text& name) = 0;

  // --- The run's log -------------------------------------------------------
  // Asked only while a log is kept, so that a run without one makes no call
  // it would not make otherwise.
  // GetLocalTime.
  virtual LocalTime Now() = 0;
  // GetLastError, and FormatMessageW's text for it: why the call made just
  // before failed. Every operation above that reports a failure leaves its
  // reason there, the registry ones included.
  virtual SystemError LastError() = 0;
  // Appends the bytes to the end of a file, creating it when missing. The
  // file is opened for this call alone, for appending, and shared for
  // reading and writing, so that an administrator can watch it meanwhile
  // and another copy of the program can append too. False when it cannot be
  // opened (a missing folder, a read-only file, no right) or not every byte
  // was written.
  virtual bool AppendToFile(const Text& path, const std::string& bytes) = 0;
};

// The platform the program runs on. Set once at start-up (and by tests).
Platform& Sys();
void SetPlatform(Platform* platform);
