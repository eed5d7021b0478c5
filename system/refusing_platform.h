// A platform that refuses everything: each operation gives the answer its
// documentation names for a failure or for nothing there (false, nullopt, 0,
// no handle, an empty text or list, a box nobody answered), reaches no
// machine and changes nothing; only EndProcess does what it says and ends
// the process. Platforms that can do a little (look without changing, or
// answer for a Windows with nothing on it) derive from it and name only what
// they answer otherwise.
#pragma once

#include "system/platform.h"

class RefusingPlatform : public Platform {
 public:
  // --- Processes -------------------------------------------------------------
  std::vector<Text> CommandLineArguments() override;
  Text ModulePath() override;
  int32_t CurrentProcessId() override;
  // std::exit with `code`.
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

  // --- Files and folders -----------------------------------------------------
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
  std::optional<PlaceInfo> InspectPlace(const Text& path) override;
  std::optional<uint32_t> RightsOfOthers(const Text& path) override;
  PlaceOutcome RemovePlace(const Text& path, const Text& expected) override;
  PlaceOutcome ReadPlace(const Text& path, const Text& expected, std::string& bytes) override;
  PlaceOutcome RewritePlace(const Text& path, const Text& expected, const std::string& bytes) override;
  std::unique_ptr<HeldPlace> HoldFolder(const Text& path, const Text& expected, bool to_remove,
                                        PlaceOutcome& outcome) override;
  std::unique_ptr<HeldPlace> HoldFolderIn(HeldPlace& folder, const Text& name,
                                          PlaceOutcome& outcome) override;
  std::optional<std::vector<FolderEntry>> ListHeldFolder(HeldPlace& folder) override;
  PlaceOutcome RemoveInHeldFolder(HeldPlace& folder, const Text& name, bool confirm) override;
  PlaceOutcome RenameInHeldFolder(HeldPlace& folder, const Text& name, const Text& new_name) override;
  PlaceOutcome RemoveHeldFolder(HeldPlace& folder) override;
  std::unique_ptr<HeldPlace> HoldFile(const Text& path, const Text& expected, PlaceOutcome& outcome) override;
  Text CurrentFolder() override;
  bool SetCurrentFolder(const Text& path) override;

  // --- Windows' own folders --------------------------------------------------
  Text TempPath() override;
  Text SystemDirectory() override;
  Text SystemWindowsDirectory() override;
  std::optional<Text> ShellFolder(int csidl) override;
  std::optional<Text> KnownFolderPath(const Guid& id) override;

  // --- Registry --------------------------------------------------------------
  RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  RegistryKey CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  void CloseRegistryKey(RegistryKey key) override;
  bool RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) override;
  std::optional<Text> RegistryKeyName(RegistryKey key) override;
  std::optional<std::vector<Text>> RegistryValueNames(RegistryKey key) override;
  bool RegistryValueExists(RegistryKey key, const Text& name) override;
  std::optional<RegistryValue> ReadRegistryValue(RegistryKey key, const Text& name) override;
  bool WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) override;
  bool RemoveRegistryValue(RegistryKey key, const Text& name) override;

  // --- User interface --------------------------------------------------------
  // 0, as MessageBoxW gives when it cannot show the box.
  int ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) override;
  void SetApplicationTitle(const Text& title) override;
  Text ApplicationTitle() override;
  void CreateMainWindow() override;
  void SetCaption(const Text& caption) override;
  Text Caption() override;
  int ScreenWidth() override;
  void PlaceWindow(int left, int top) override;
  void HideMainWindow() override;
  // Shows nothing and returns at once; `on_shown` never runs.
  void RunMessageLoop(bool show, const std::function<void()>& on_shown) override;
  void CloseMainWindow() override;
  void ProcessMessages() override;
  bool Terminating() override;
  void SetProgress(int position) override;
  void BroadcastFontChange() override;
  void BroadcastSettingChange(const Text& area, uint32_t timeout_ms) override;
  void NotifyAssociationsChanged() override;

  // --- Components ------------------------------------------------------------
  int LoadFontFile(const Text& path) override;
  bool UnloadFontFile(const Text& path) override;
  std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text& path) override;
  bool UnregisterTypeLibrary(const TypeLibraryIdentity& identity) override;
  bool WriteWholeFile(const Text& path, const std::string& bytes) override;
  bool ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) override;

  // --- The script and the log ------------------------------------------------
  bool CreateNewFile(const Text& path, const std::string& bytes) override;
  // The clock's zero and no error: nothing to tell.
  LocalTime Now() override;
  SystemError LastError() override;
  bool CreateNewFolder(const Text& path) override;
  AppendOutcome AppendToFile(
      const Text& path, const std::optional<Text>& expected, size_t head_size,
      const std::function<std::optional<std::string>(const AppendTarget&)>& bytes_for) override;

  // --- Rights ----------------------------------------------------------------
  // Neither the NT family nor any version: no Windows to ask.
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

  // --- Bitness ---------------------------------------------------------------
  bool Is64BitProcess() override;
  std::optional<bool> QueryWow64() override;
  bool FindRedirectionFunctions() override;
  // Leaves `cookie` as it was.
  bool DisableFsRedirection(uint64_t& cookie) override;
  bool RevertFsRedirection(uint64_t cookie) override;

  // --- Text encoding ---------------------------------------------------------
  // No code page (0) and no text: nothing is converted.
  uint32_t AnsiCodePage() override;
  uint32_t OemCodePage() override;
  Text Decode(const std::string& bytes, uint32_t code_page) override;
  std::string Encode(const Text& text, uint32_t code_page) override;
  Text SystemUpper(const Text& text) override;

 protected:
  // Every operation that would change something, start something or show
  // something comes here with its name and first argument before it
  // refuses; questions answered with nothing do not. Nothing is done with
  // it unless a platform derived from this one wants to know.
  virtual void NoteRefused(TextView operation, TextView argument);
};
