// A Windows with nothing on it: no files, no keys, no programs, no known
// folders. The checker describes a configuration over it when it is not asked
// to look at a machine, so that nothing it says depends on the one it runs on.
#pragma once

#include "system/platform.h"

class NoMachine : public Platform {
 public:
  std::vector<Text> CommandLineArguments() override { return {}; }
  Text ModulePath() override { return u"C:\\Uninstall.exe"; }
  int32_t CurrentProcessId() override { return 0; }
  [[noreturn]] void EndProcess(uint32_t code) override;

  bool FileExists(const Text&) override { return false; }
  bool FolderExists(const Text&) override { return false; }
  std::optional<std::string> ReadWholeFile(const Text&) override { return std::nullopt; }
  bool RemoveFile(const Text&) override { return false; }
  std::optional<uint32_t> ReadAttributes(const Text&) override { return std::nullopt; }
  bool WriteAttributes(const Text&, uint32_t) override { return false; }
  bool RemoveFolder(const Text&) override { return false; }
  std::optional<std::vector<FolderEntry>> ListFolder(const Text&) override { return std::nullopt; }
  std::optional<Text> ShortPathName(const Text&) override { return std::nullopt; }
  std::optional<Text> FinalPath(const Text&) override { return std::nullopt; }
  // Relative paths stay relative: no folder to take them from.
  Text CurrentFolder() override { return u""; }

  bool ShellStart(const Text&, const Text&, uint16_t, bool, bool, ProcessHandle& process) override {
    process = 0;
    return false;
  }
  WaitResult WaitForProcessOrSentMessage(ProcessHandle) override { return WaitResult::Failed; }
  void HandleSentMessages() override {}
  WaitResult WaitForProcessOrMessage(ProcessHandle) override { return WaitResult::Failed; }
  std::optional<uint32_t> ProcessExitCode(ProcessHandle) override { return std::nullopt; }
  void CloseProcess(ProcessHandle) override {}
  std::optional<std::vector<ProcessEntry>> ListProcesses() override { return std::vector<ProcessEntry>{}; }
  bool EndProcessById(int32_t, uint32_t) override { return false; }

  uint32_t AnsiCodePage() override { return 1252; }
  uint32_t OemCodePage() override { return 437; }
  // Text is only decoded while the configuration is read, never here.
  Text Decode(const std::string& bytes, uint32_t) override { return Utf8ToText(bytes); }
  std::string Encode(const Text& text, uint32_t) override { return TextToUtf8(text); }
  Text SystemUpper(const Text& text) override { return FoldCase(text); }

  Text TempPath() override { return u""; }
  Text SystemDirectory() override { return u""; }
  std::optional<Text> ShellFolder(int) override { return std::nullopt; }
  std::optional<Text> KnownFolderPath(const Guid&) override { return std::nullopt; }
  bool Is64BitProcess() override { return false; }
  std::optional<bool> QueryWow64() override { return std::nullopt; }
  bool FindRedirectionFunctions() override { return false; }
  bool DisableFsRedirection(uint64_t&) override { return false; }
  bool RevertFsRedirection(uint64_t) override { return false; }

  int ShowMessageBox(BoxOwner, const Text&, const Text&, uint32_t) override { return 0; }
  void SetApplicationTitle(const Text&) override {}
  Text ApplicationTitle() override { return u""; }
  void CreateMainWindow() override {}
  void SetCaption(const Text&) override {}
  Text Caption() override { return u""; }
  int ScreenWidth() override { return 0; }
  void PlaceWindow(int, int) override {}
  void HideMainWindow() override {}
  void RunMessageLoop(bool, const std::function<void()>&) override {}
  void CloseMainWindow() override {}
  void ProcessMessages() override {}
  bool Terminating() override { return false; }
  void SetProgress(int) override {}
  void BroadcastFontChange() override {}
  void BroadcastSettingChange(const Text&, uint32_t) override {}

  void ShellOpen(const Text&, const Text&, const Text&, uint16_t) override {}
  bool SetCurrentFolder(const Text&) override { return false; }
  void NotifyAssociationsChanged() override {}
  int LoadFontFile(const Text&) override { return 0; }
  bool IsNtPlatform() override { return true; }
  uint32_t WindowsMajorVersion() override { return 10; }
  bool FindTokenMembershipCheck() override { return false; }
  std::optional<bool> TokenHasMembership(const Sid&) override { return std::nullopt; }
  std::optional<std::vector<TokenGroup>> ReadTokenGroups() override { return std::nullopt; }

  bool IsElevatedOrSystem() override { return false; }
  Text SystemWindowsDirectory() override { return u""; }
  std::optional<uint64_t> RandomNumber() override { return std::nullopt; }
  bool CreateProtectedFolder(const Text&) override { return false; }
  bool CreateNewFile(const Text&, const std::string&) override { return false; }
  bool EnforceRedirectionTrust() override { return false; }

  bool RequestRestart() override { return false; }
  bool EnableShutdownPrivilege() override { return false; }

  bool UnloadFontFile(const Text&) override { return false; }
  std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text&) override { return std::nullopt; }
  bool UnregisterTypeLibrary(const TypeLibraryIdentity&) override { return false; }
  bool WriteWholeFile(const Text&, const std::string&) override { return false; }
  bool ReplaceFileContent(const Text&, const Text&, const std::string&) override { return false; }

  RegistryKey OpenRegistryKey(RegistryRoot, const Text&, uint32_t) override { return 0; }
  RegistryKey CreateRegistryKey(RegistryRoot, const Text&, uint32_t) override { return 0; }
  void CloseRegistryKey(RegistryKey) override {}
  bool RemoveRegistryKey(RegistryRoot, const Text&, uint32_t) override { return false; }
  std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey) override { return std::nullopt; }
  std::optional<std::vector<Text>> RegistryValueNames(RegistryKey) override { return std::nullopt; }
  bool RegistryValueExists(RegistryKey, const Text&) override { return false; }
  std::optional<RegistryValue> ReadRegistryValue(RegistryKey, const Text&) override { return std::nullopt; }
  bool WriteRegistryValue(RegistryKey, const Text&, const RegistryValue&) override { return false; }
  bool RemoveRegistryValue(RegistryKey, const Text&) override { return false; }

  LocalTime Now() override { return {}; }
  SystemError LastError() override { return {}; }
  bool AppendToFile(const Text&, const std::string&) override { return false; }
};
