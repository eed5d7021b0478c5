// A platform that hands every call to another one unchanged. Test platforms
// that change what a few calls do (fail one, bend an answer) derive from it
// and name only those; every other call reaches the platform it wraps.
#pragma once

#include <cstdlib>

#include "system/platform.h"

class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(Platform& machine) : machine_(machine) {}

  // --- Processes -------------------------------------------------------------
  std::vector<Text> CommandLineArguments() override { return machine_.CommandLineArguments(); }
  Text ModulePath() override { return machine_.ModulePath(); }
  int32_t CurrentProcessId() override { return machine_.CurrentProcessId(); }
  [[noreturn]] void EndProcess(uint32_t code) override {
    machine_.EndProcess(code);
    std::abort();  // a platform whose EndProcess returns is broken
  }
  bool ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated, bool want_process,
                  ProcessHandle& process) override {
    return machine_.ShellStart(file, parameters, show, elevated, want_process, process);
  }
  void ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) override {
    machine_.ShellOpen(file, parameters, folder, show);
  }
  WaitResult WaitForProcessOrSentMessage(ProcessHandle process) override {
    return machine_.WaitForProcessOrSentMessage(process);
  }
  void HandleSentMessages() override { machine_.HandleSentMessages(); }
  WaitResult WaitForProcessOrMessage(ProcessHandle process) override {
    return machine_.WaitForProcessOrMessage(process);
  }
  std::optional<uint32_t> ProcessExitCode(ProcessHandle process) override {
    return machine_.ProcessExitCode(process);
  }
  void CloseProcess(ProcessHandle process) override { machine_.CloseProcess(process); }
  std::optional<std::vector<ProcessEntry>> ListProcesses() override { return machine_.ListProcesses(); }
  bool EndProcessById(int32_t process_id, uint32_t exit_code) override {
    return machine_.EndProcessById(process_id, exit_code);
  }
  std::optional<Text> ProcessImagePath(int32_t process_id) override {
    return machine_.ProcessImagePath(process_id);
  }
  std::optional<std::vector<FileHolder>> FileHolders(const Text& path) override {
    return machine_.FileHolders(path);
  }
  LockOutcome TakeNamedLock(const Text& name, LockKeeping keeping) override {
    return machine_.TakeNamedLock(name, keeping);
  }
  bool MakeNamedEvent(const Text& name) override { return machine_.MakeNamedEvent(name); }
  std::optional<bool> NamedEventIsSet(const Text& name) override { return machine_.NamedEventIsSet(name); }
  bool SetNamedEvent(const Text& name) override { return machine_.SetNamedEvent(name); }

  // --- Files and folders -----------------------------------------------------
  bool FileExists(const Text& path) override { return machine_.FileExists(path); }
  bool FolderExists(const Text& path) override { return machine_.FolderExists(path); }
  std::optional<std::string> ReadWholeFile(const Text& path) override { return machine_.ReadWholeFile(path); }
  bool RemoveFile(const Text& path) override { return machine_.RemoveFile(path); }
  std::optional<uint32_t> ReadAttributes(const Text& path) override { return machine_.ReadAttributes(path); }
  bool WriteAttributes(const Text& path, uint32_t attributes) override {
    return machine_.WriteAttributes(path, attributes);
  }
  bool RenameFile(const Text& path, const Text& new_name) override {
    return machine_.RenameFile(path, new_name);
  }
  bool RemoveFolder(const Text& path) override { return machine_.RemoveFolder(path); }
  std::optional<std::vector<FolderEntry>> ListFolder(const Text& pattern) override {
    return machine_.ListFolder(pattern);
  }
  std::optional<Text> ShortPathName(const Text& path) override { return machine_.ShortPathName(path); }
  std::optional<Text> FinalPath(const Text& path) override { return machine_.FinalPath(path); }
  std::optional<FileIdentity> FileIdentityOf(const Text& path) override {
    return machine_.FileIdentityOf(path);
  }
  bool DeleteAtNextRestart(const Text& path) override { return machine_.DeleteAtNextRestart(path); }
  Text CurrentFolder() override { return machine_.CurrentFolder(); }
  bool SetCurrentFolder(const Text& path) override { return machine_.SetCurrentFolder(path); }

  // --- Places ----------------------------------------------------------------
  std::optional<PlaceInfo> InspectPlace(const Text& path) override { return machine_.InspectPlace(path); }
  std::optional<uint32_t> RightsOfOthers(const Text& path) override { return machine_.RightsOfOthers(path); }
  PlaceOutcome RemovePlace(const Text& path, const Text& expected) override {
    return machine_.RemovePlace(path, expected);
  }
  PlaceOutcome ReadPlace(const Text& path, const Text& expected, std::string& bytes) override {
    return machine_.ReadPlace(path, expected, bytes);
  }
  PlaceOutcome RewritePlace(const Text& path, const Text& expected, const std::string& bytes) override {
    return machine_.RewritePlace(path, expected, bytes);
  }
  std::unique_ptr<HeldPlace> HoldFolder(const Text& path, const Text& expected, bool to_remove,
                                        PlaceOutcome& outcome) override {
    return machine_.HoldFolder(path, expected, to_remove, outcome);
  }
  std::unique_ptr<HeldPlace> HoldFolderIn(HeldPlace& folder, const Text& name,
                                          PlaceOutcome& outcome) override {
    return machine_.HoldFolderIn(folder, name, outcome);
  }
  std::optional<std::vector<FolderEntry>> ListHeldFolder(HeldPlace& folder) override {
    return machine_.ListHeldFolder(folder);
  }
  PlaceOutcome RemoveInHeldFolder(HeldPlace& folder, const Text& name, bool confirm) override {
    return machine_.RemoveInHeldFolder(folder, name, confirm);
  }
  PlaceOutcome RenameInHeldFolder(HeldPlace& folder, const Text& name, const Text& new_name) override {
    return machine_.RenameInHeldFolder(folder, name, new_name);
  }
  PlaceOutcome RemoveHeldFolder(HeldPlace& folder) override { return machine_.RemoveHeldFolder(folder); }
  std::unique_ptr<HeldPlace> HoldFile(const Text& path, const Text& expected,
                                      PlaceOutcome& outcome) override {
    return machine_.HoldFile(path, expected, outcome);
  }

  // --- Windows' own folders --------------------------------------------------
  Text TempPath() override { return machine_.TempPath(); }
  Text SystemDirectory() override { return machine_.SystemDirectory(); }
  Text SystemWindowsDirectory() override { return machine_.SystemWindowsDirectory(); }
  std::optional<Text> ShellFolder(int csidl) override { return machine_.ShellFolder(csidl); }
  std::optional<Text> KnownFolderPath(const Guid& id) override { return machine_.KnownFolderPath(id); }

  // --- Registry --------------------------------------------------------------
  RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override {
    return machine_.OpenRegistryKey(root, path, access);
  }
  RegistryKey CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override {
    return machine_.CreateRegistryKey(root, path, access);
  }
  void CloseRegistryKey(RegistryKey key) override { machine_.CloseRegistryKey(key); }
  bool RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override {
    return machine_.RemoveRegistryKey(root, path, access);
  }
  std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) override {
    return machine_.RegistrySubkeyNames(key);
  }
  std::optional<Text> RegistryKeyName(RegistryKey key) override { return machine_.RegistryKeyName(key); }
  std::optional<std::vector<Text>> RegistryValueNames(RegistryKey key) override {
    return machine_.RegistryValueNames(key);
  }
  bool RegistryValueExists(RegistryKey key, const Text& name) override {
    return machine_.RegistryValueExists(key, name);
  }
  std::optional<RegistryValue> ReadRegistryValue(RegistryKey key, const Text& name) override {
    return machine_.ReadRegistryValue(key, name);
  }
  bool WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) override {
    return machine_.WriteRegistryValue(key, name, value);
  }
  bool RemoveRegistryValue(RegistryKey key, const Text& name) override {
    return machine_.RemoveRegistryValue(key, name);
  }

  // --- User interface --------------------------------------------------------
  int ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) override {
    return machine_.ShowMessageBox(owner, text, title, style);
  }
  void SetApplicationTitle(const Text& title) override { machine_.SetApplicationTitle(title); }
  Text ApplicationTitle() override { return machine_.ApplicationTitle(); }
  void CreateMainWindow() override { machine_.CreateMainWindow(); }
  void SetCaption(const Text& caption) override { machine_.SetCaption(caption); }
  Text Caption() override { return machine_.Caption(); }
  int ScreenWidth() override { return machine_.ScreenWidth(); }
  void PlaceWindow(int left, int top) override { machine_.PlaceWindow(left, top); }
  void HideMainWindow() override { machine_.HideMainWindow(); }
  void RunMessageLoop(bool show, const std::function<void()>& on_shown) override {
    machine_.RunMessageLoop(show, on_shown);
  }
  void CloseMainWindow() override { machine_.CloseMainWindow(); }
  void ProcessMessages() override { machine_.ProcessMessages(); }
  bool Terminating() override { return machine_.Terminating(); }
  void SetProgress(int position) override { machine_.SetProgress(position); }
  void BroadcastFontChange() override { machine_.BroadcastFontChange(); }
  void BroadcastSettingChange(const Text& area, uint32_t timeout_ms) override {
    machine_.BroadcastSettingChange(area, timeout_ms);
  }
  void NotifyAssociationsChanged() override { machine_.NotifyAssociationsChanged(); }

  // --- Components ------------------------------------------------------------
  int LoadFontFile(const Text& path) override { return machine_.LoadFontFile(path); }
  bool UnloadFontFile(const Text& path) override { return machine_.UnloadFontFile(path); }
  std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text& path) override {
    return machine_.ReadTypeLibraryAttributes(path);
  }
  bool UnregisterTypeLibrary(const TypeLibraryIdentity& identity) override {
    return machine_.UnregisterTypeLibrary(identity);
  }
  bool WriteWholeFile(const Text& path, const std::string& bytes) override {
    return machine_.WriteWholeFile(path, bytes);
  }
  bool ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) override {
    return machine_.ReplaceFileContent(path, temporary, bytes);
  }

  // --- The script and the log ------------------------------------------------
  bool CreateNewFile(const Text& path, const std::string& bytes) override {
    return machine_.CreateNewFile(path, bytes);
  }
  LocalTime Now() override { return machine_.Now(); }
  SystemError LastError() override { return machine_.LastError(); }
  bool CreateNewFolder(const Text& path) override { return machine_.CreateNewFolder(path); }
  AppendOutcome AppendToFile(
      const Text& path, const std::optional<Text>& expected, size_t head_size,
      const std::function<std::optional<std::string>(const AppendTarget&)>& bytes_for) override {
    return machine_.AppendToFile(path, expected, head_size, bytes_for);
  }

  // --- Rights ----------------------------------------------------------------
  bool IsNtPlatform() override { return machine_.IsNtPlatform(); }
  uint32_t WindowsMajorVersion() override { return machine_.WindowsMajorVersion(); }
  bool FindTokenMembershipCheck() override { return machine_.FindTokenMembershipCheck(); }
  std::optional<bool> TokenHasMembership(const Sid& group) override {
    return machine_.TokenHasMembership(group);
  }
  std::optional<std::vector<TokenGroup>> ReadTokenGroups() override { return machine_.ReadTokenGroups(); }
  bool IsElevatedOrSystem() override { return machine_.IsElevatedOrSystem(); }
  std::optional<uint64_t> RandomNumber() override { return machine_.RandomNumber(); }
  bool CreateProtectedFolder(const Text& path) override { return machine_.CreateProtectedFolder(path); }
  bool EnforceRedirectionTrust() override { return machine_.EnforceRedirectionTrust(); }
  bool RequestRestart() override { return machine_.RequestRestart(); }
  bool EnableShutdownPrivilege() override { return machine_.EnableShutdownPrivilege(); }

  // --- Bitness ---------------------------------------------------------------
  bool Is64BitProcess() override { return machine_.Is64BitProcess(); }
  std::optional<bool> QueryWow64() override { return machine_.QueryWow64(); }
  bool FindRedirectionFunctions() override { return machine_.FindRedirectionFunctions(); }
  bool DisableFsRedirection(uint64_t& cookie) override { return machine_.DisableFsRedirection(cookie); }
  bool RevertFsRedirection(uint64_t cookie) override { return machine_.RevertFsRedirection(cookie); }

  // --- Text encoding ---------------------------------------------------------
  uint32_t AnsiCodePage() override { return machine_.AnsiCodePage(); }
  uint32_t OemCodePage() override { return machine_.OemCodePage(); }
  Text Decode(const std::string& bytes, uint32_t code_page) override {
    return machine_.Decode(bytes, code_page);
  }
  std::string Encode(const Text& text, uint32_t code_page) override {
    return machine_.Encode(text, code_page);
  }
  Text SystemUpper(const Text& text) override { return machine_.SystemUpper(text); }

 private:
  Platform& machine_;
};
