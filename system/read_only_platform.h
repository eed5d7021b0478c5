// A platform that can only look: it hands every question about the machine
// to the platform it wraps and refuses every change. A refused operation
// answers as a failure would (false, nothing, no handle), reaches nothing of
// the wrapped platform, and is noted in `refused`. The checker for
// configuration files looks at a machine through it.
#pragma once

#include <vector>

#include "system/platform.h"

class ReadOnlyPlatform : public Platform {
 public:
  explicit ReadOnlyPlatform(Platform& machine) : machine_(machine) {}

  // Every refused operation, by name and first argument, in order.
  std::vector<Text> refused;

  std::vector<Text> CommandLineArguments() override;
  Text ModulePath() override;
  int32_t CurrentProcessId() override;
  // Ends the looking program itself, which changes nothing on the machine.
  [[noreturn]] void EndProcess(uint32_t code) override;

  bool FileExists(const Text& path) override;
  bool FolderExists(const Text& path) override;
  std::optional<std::string> ReadWholeFile(const Text& path) override;
  bool RemoveFile(const Text& path) override;
  std::optional<uint32_t> ReadAttributes(const Text& path) override;
  bool WriteAttributes(const Text& path, uint32_t attributes) override;
  bool RemoveFolder(const Text& path) override;
  std::optional<std::vector<FolderEntry>> ListFolder(const Text& pattern) override;
  std::optional<Text> ShortPathName(const Text& path) override;
  std::optional<Text> FinalPath(const Text& path) override;
  Text CurrentFolder() override;

  bool ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated, bool want_process,
                  ProcessHandle& process) override;
  // No process was started through this platform, so there is none to
  // wait for or ask about.
  WaitResult WaitForProcessOrSentMessage(ProcessHandle process) override;
  void HandleSentMessages() override;
  WaitResult WaitForProcessOrMessage(ProcessHandle process) override;
  std::optional<uint32_t> ProcessExitCode(ProcessHandle process) override;
  void CloseProcess(ProcessHandle process) override;
  std::optional<std::vector<ProcessEntry>> ListProcesses() override;
  bool EndProcessById(int32_t process_id, uint32_t exit_code) override;

  uint32_t AnsiCodePage() override;
  uint32_t OemCodePage() override;
  Text Decode(const std::string& bytes, uint32_t code_page) override;
  std::string Encode(const Text& text, uint32_t code_page) override;
  Text SystemUpper(const Text& text) override;

  Text TempPath() override;
  Text SystemDirectory() override;
  std::optional<Text> ShellFolder(int csidl) override;
  std::optional<Text> KnownFolderPath(const Guid& id) override;
  bool Is64BitProcess() override;
  std::optional<bool> QueryWow64() override;
  bool FindRedirectionFunctions() override;
  bool DisableFsRedirection(uint64_t& cookie) override;
  bool RevertFsRedirection(uint64_t cookie) override;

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

  void ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) override;
  bool SetCurrentFolder(const Text& path) override;
  void NotifyAssociationsChanged() override;
  int LoadFontFile(const Text& path) override;
  bool IsNtPlatform() override;
  uint32_t WindowsMajorVersion() override;
  bool FindTokenMembershipCheck() override;
  std::optional<bool> TokenHasMembership(const Sid& group) override;
  std::optional<std::vector<TokenGroup>> ReadTokenGroups() override;

  bool IsElevatedOrSystem() override;
  Text SystemWindowsDirectory() override;
  std::optional<uint64_t> RandomNumber() override;
  bool CreateProtectedFolder(const Text& path) override;
  bool CreateNewFile(const Text& path, const std::string& bytes) override;
  bool EnforceRedirectionTrust() override;

  bool RequestRestart() override;
  bool EnableShutdownPrivilege() override;

  bool UnloadFontFile(const Text& path) override;
  std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text& path) override;
  bool UnregisterTypeLibrary(const TypeLibraryIdentity& identity) override;
  bool WriteWholeFile(const Text& path, const std::string& bytes) override;
  bool ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) override;

  // Opens with read rights only, whatever access is asked for, so that the
  // key handed out cannot change anything either.
  RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  RegistryKey CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  void CloseRegistryKey(RegistryKey key) override;
  bool RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) override;
  std::optional<std::vector<Text>> RegistryValueNames(RegistryKey key) override;
  bool RegistryValueExists(RegistryKey key, const Text& name) override;
  std::optional<RegistryValue> ReadRegistryValue(RegistryKey key, const Text& name) override;
  bool WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) override;
  bool RemoveRegistryValue(RegistryKey key, const Text& name) override;

  LocalTime Now() override;
  SystemError LastError() override;
  bool AppendToFile(const Text& path, const std::string& bytes) override;

 private:
  void Refuse(TextView operation, TextView argument = u"");

  Platform& machine_;
};
