// The platform on real Windows: each operation is the Windows call it names,
// with its result passed back unchanged.
//
// Each area of the platform (system/platform/X.h) is implemented in
// system/win32/win32_X.cpp: files and Windows' own folders in
// win32_files.cpp, processes with the named locks and events in
// win32_processes.cpp, places with the held ones in win32_places.cpp, and so
// on. What files on both sides of that cut need is in small files named for
// what it is: handles.h (owners of handles), place_handles.* (acts through a
// checked handle), new_file.* (a file written new), token_user.* (the
// process's user), wide_text.h and look_up.h. The main window (main_window.*),
// the program's entry (entry.*) and the load configuration (load_config.cpp)
// are the program's own workings, not operations.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "system/platform.h"
#include "system/win32/handles.h"
#include "system/win32/main_window.h"

class Win32Platform : public Platform {
 public:
  Win32Platform() = default;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // --- Processes (win32_processes.cpp) ---------------------------------------
  std::vector<Text> CommandLineArguments() override;
  Text ModulePath() override;
  int32_t CurrentProcessId() override;
  [[noreturn]] void EndProcess(uint32_t code) override;
  bool ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated, bool want_process,
                  ProcessHandle& process) override;
  void ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) override;
  WaitResult WaitForProcessOrSentMessage(ProcessHandle process) override;
  void HandleSentMessages() override;
  WaitResult WaitForProcessOrMessage(ProcessHandle process) override;
  std::optional<uint32_t> ProcessExitCode(ProcessHandle process) override;
  void CloseProcess(ProcessHandle process) override;
  std::optional<std::vector<ProcessEntry>> ListProcesses() override;
  bool EndProcessById(int32_t process_id, uint32_t exit_code) override;
  std::optional<Text> ProcessImagePath(int32_t process_id) override;
  std::optional<std::vector<FileHolder>> FileHolders(const Text& path) override;
  LockOutcome TakeNamedLock(const Text& name, LockKeeping keeping) override;
  bool MakeNamedEvent(const Text& name) override;
  std::optional<bool> NamedEventIsSet(const Text& name) override;
  bool SetNamedEvent(const Text& name) override;

  // --- Files and folders (win32_files.cpp) -----------------------------------
  bool FileExists(const Text& path) override;
  bool FolderExists(const Text& path) override;
  std::optional<std::string> ReadWholeFile(const Text& path) override;
  bool RemoveFile(const Text& path) override;
  std::optional<uint32_t> ReadAttributes(const Text& path) override;
  bool WriteAttributes(const Text& path, uint32_t attributes) override;
  bool RenameFile(const Text& path, const Text& new_name) override;
  bool RemoveFolder(const Text& path) override;
  std::optional<std::vector<FolderEntry>> ListFolder(const Text& pattern) override;
  std::optional<Text> ShortPathName(const Text& path) override;
  std::optional<Text> FinalPath(const Text& path) override;
  std::optional<FileIdentity> FileIdentityOf(const Text& path) override;
  bool DeleteAtNextRestart(const Text& path) override;
  Text CurrentFolder() override;
  bool SetCurrentFolder(const Text& path) override;

  // --- Places (win32_places.cpp) ---------------------------------------------
  std::optional<PlaceInfo> InspectPlace(const Text& path) override;
  std::optional<uint32_t> RightsOfOthers(const Text& path) override;
  PlaceOutcome RemovePlace(const Text& path, const Text& expected) override;
  PlaceOutcome ReadPlace(const Text& path, const Text& expected, std::string& bytes) override;
  PlaceOutcome RewritePlace(const Text& path, const Text& expected, const std::string& bytes) override;
  // Held places.
  std::unique_ptr<HeldPlace> HoldFolder(const Text& path, const Text& expected, bool to_remove,
                                        PlaceOutcome& outcome) override;
  std::unique_ptr<HeldPlace> HoldFolderIn(HeldPlace& folder, const Text& name,
                                          PlaceOutcome& outcome) override;
  std::optional<std::vector<FolderEntry>> ListHeldFolder(HeldPlace& folder) override;
  PlaceOutcome RemoveInHeldFolder(HeldPlace& folder, const Text& name, bool confirm) override;
  PlaceOutcome RenameInHeldFolder(HeldPlace& folder, const Text& name, const Text& new_name) override;
  PlaceOutcome RemoveHeldFolder(HeldPlace& folder) override;
  std::unique_ptr<HeldPlace> HoldFile(const Text& path, const Text& expected, PlaceOutcome& outcome) override;

  // --- Windows' own folders (win32_files.cpp) --------------------------------
  Text TempPath() override;
  Text SystemDirectory() override;
  Text SystemWindowsDirectory() override;
  std::optional<Text> ShellFolder(int csidl) override;
  std::optional<Text> KnownFolderPath(const Guid& id) override;

  // --- Registry (win32_registry.cpp) -----------------------------------------
  RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  RegistryKey CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  void CloseRegistryKey(RegistryKey key) override;
  bool RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) override;
  std::optional<std::vector<Text>> RegistryValueNames(RegistryKey key) override;
  std::optional<Text> RegistryKeyName(RegistryKey key) override;
  bool RegistryValueExists(RegistryKey key, const Text& name) override;
  std::optional<RegistryValue> ReadRegistryValue(RegistryKey key, const Text& name) override;
  bool WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) override;
  bool RemoveRegistryValue(RegistryKey key, const Text& name) override;

  // --- User interface (win32_user_interface.cpp) -----------------------------
  int ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) override;
  void SetApplicationTitle(const Text& title) override;
  Text ApplicationTitle() override;
  void CreateMainWindow() override;
  void SetCaption(const Text& caption) override;
  Text Caption() override;
  int ScreenWidth() override;
  void PlaceWindow(int left, int top) override;
  void HideMainWindow() override;
  void RunMessageLoop(bool show, const std::function<void()>& on_shown) override;
  void CloseMainWindow() override;
  void ProcessMessages() override;
  bool Terminating() override;
  void SetProgress(int position) override;
  void BroadcastFontChange() override;
  void BroadcastSettingChange(const Text& area, uint32_t timeout_ms) override;
  void NotifyAssociationsChanged() override;

  // --- Components (win32_components.cpp) -------------------------------------
  int LoadFontFile(const Text& path) override;
  bool UnloadFontFile(const Text& path) override;
  std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text& path) override;
  bool UnregisterTypeLibrary(const TypeLibraryIdentity& identity) override;
  bool WriteWholeFile(const Text& path, const std::string& bytes) override;
  bool ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) override;

  // --- The script and the log (win32_script_and_log.cpp) ---------------------
  bool CreateNewFile(const Text& path, const std::string& bytes) override;
  bool CreateNewFolder(const Text& path) override;
  LocalTime Now() override;
  SystemError LastError() override;
  AppendOutcome AppendToFile(
      const Text& path, const std::optional<Text>& expected, size_t head_size,
      const std::function<std::optional<std::string>(const AppendTarget&)>& bytes_for) override;

  // --- Rights (win32_rights.cpp) ---------------------------------------------
  bool IsNtPlatform() override;
  uint32_t WindowsMajorVersion() override;
  bool FindTokenMembershipCheck() override;
  std::optional<bool> TokenHasMembership(const Sid& group) override;
  std::optional<std::vector<TokenGroup>> ReadTokenGroups() override;
  bool IsElevatedOrSystem() override;
  std::optional<uint64_t> RandomNumber() override;
  bool CreateProtectedFolder(const Text& path) override;
  bool EnforceRedirectionTrust() override;
  bool RequestRestart() override;
  bool EnableShutdownPrivilege() override;

  // --- Bitness (win32_bitness.cpp) -------------------------------------------
  bool Is64BitProcess() override;
  std::optional<bool> QueryWow64() override;
  bool FindRedirectionFunctions() override;
  bool DisableFsRedirection(uint64_t& cookie) override;
  bool RevertFsRedirection(uint64_t cookie) override;

  // --- Text encoding (win32_text_encoding.cpp) -------------------------------
  uint32_t AnsiCodePage() override;
  uint32_t OemCodePage() override;
  Text Decode(const std::string& bytes, uint32_t code_page) override;
  std::string Encode(const Text& text, uint32_t code_page) override;
  Text SystemUpper(const Text& text) override;

 private:
  // The named locks the process keeps until it ends.
  std::vector<win32::KernelHandle> kept_locks_;
  // The named events it made, by name, kept open until it ends.
  std::vector<std::pair<Text, win32::KernelHandle>> made_events_;

  using CheckTokenMembershipFunction = BOOL(WINAPI*)(HANDLE, PSID, PBOOL);
  // Looked up by FindTokenMembershipCheck.
  CheckTokenMembershipFunction check_token_membership_ = nullptr;

  using DisableRedirectionFunction = BOOL(WINAPI*)(PVOID*);
  using RevertRedirectionFunction = BOOL(WINAPI*)(PVOID);

  // Looked up once by FindRedirectionFunctions and kept for the process.
  DisableRedirectionFunction disable_redirection_ = nullptr;
  RevertRedirectionFunction revert_redirection_ = nullptr;

  Text application_title_;
  win32::MainWindow window_;
};
