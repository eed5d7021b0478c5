// A platform that forwards every call to the simulated Windows and makes
// one call of a failable operation fail: the k-th, counted over all of
// them. The failure is the one the operation documents (false, nothing, 0,
// a refused start, an answer the user never gave, an empty folder name)
// and nothing of the call reaches the machine. With k = 0 nothing fails and
// the calls are only counted.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "system/sim/sim_windows.h"

class FaultyPlatform : public Platform {
 public:
  FaultyPlatform(SimWindows& sim, uint64_t fail_at) : sim_(sim), fail_at_(fail_at) {}

  // Called before each failable call reaches the machine, with its number:
  // a test changes the machine there, as another program could at any
  // moment of the run.
  std::function<void(uint64_t call)> before_each_call;

  // Failable calls made so far.
  uint64_t Calls() const { return calls_; }
  // The call that failed, as "Operation(argument)"; empty when none did.
  const std::string& Failed() const { return failed_; }
  // The number of the first such call; 0 when there was none.
  uint64_t FirstCallOf(const std::string& call) const {
    auto found = first_calls_.find(call);
    return found == first_calls_.end() ? 0 : found->second;
  }

  // --- Never fail: the program's own facts, its ending, its window ----------
  std::vector<Text> CommandLineArguments() override { return sim_.CommandLineArguments(); }
  Text ModulePath() override { return sim_.ModulePath(); }
  int32_t CurrentProcessId() override { return sim_.CurrentProcessId(); }
  [[noreturn]] void EndProcess(uint32_t code) override {
    sim_.EndProcess(code);
    std::abort();  // never reached: the machine's EndProcess does not return
  }
  Text CurrentFolder() override { return sim_.CurrentFolder(); }
  void HandleSentMessages() override { sim_.HandleSentMessages(); }
  void CloseProcess(ProcessHandle process) override { sim_.CloseProcess(process); }
  uint32_t AnsiCodePage() override { return sim_.AnsiCodePage(); }
  uint32_t OemCodePage() override { return sim_.OemCodePage(); }
  Text Decode(const std::string& bytes, uint32_t code_page) override { return sim_.Decode(bytes, code_page); }
  std::string Encode(const Text& text, uint32_t code_page) override { return sim_.Encode(text, code_page); }
  Text SystemUpper(const Text& text) override { return sim_.SystemUpper(text); }
  void SetApplicationTitle(const Text& title) override { sim_.SetApplicationTitle(title); }
  Text ApplicationTitle() override { return sim_.ApplicationTitle(); }
  void CreateMainWindow() override { sim_.CreateMainWindow(); }
  void SetCaption(const Text& caption) override { sim_.SetCaption(caption); }
  Text Caption() override { return sim_.Caption(); }
  int ScreenWidth() override { return sim_.ScreenWidth(); }
  void PlaceWindow(int left, int top) override { sim_.PlaceWindow(left, top); }
  void HideMainWindow() override { sim_.HideMainWindow(); }
  void RunMessageLoop(bool show, const std::function<void()>& on_shown) override {
    sim_.RunMessageLoop(show, on_shown);
  }
  void CloseMainWindow() override { sim_.CloseMainWindow(); }
  void ProcessMessages() override { sim_.ProcessMessages(); }
  bool Terminating() override { return sim_.Terminating(); }
  void SetProgress(int position) override { sim_.SetProgress(position); }
  void BroadcastFontChange() override { sim_.BroadcastFontChange(); }
  void BroadcastSettingChange(const Text& area, uint32_t timeout_ms) override {
    sim_.BroadcastSettingChange(area, timeout_ms);
  }
  void NotifyAssociationsChanged() override { sim_.NotifyAssociationsChanged(); }
  bool IsNtPlatform() override { return sim_.IsNtPlatform(); }
  uint32_t WindowsMajorVersion() override { return sim_.WindowsMajorVersion(); }
  // The shell names no folder only where there is none (or none that can be
  // reached): a failing look-up of a folder that is there, and whose files
  // the program can still reach, is no failure Windows makes.
  std::optional<Text> ShellFolder(int csidl) override { return sim_.ShellFolder(csidl); }

  // --- Fail once ------------------------------------------------------------
  bool FileExists(const Text& path) override { return !Fails("FileExists", path) && sim_.FileExists(path); }
  bool FolderExists(const Text& path) override {
    return !Fails("FolderExists", path) && sim_.FolderExists(path);
  }
  std::optional<std::string> ReadWholeFile(const Text& path) override {
    if (Fails("ReadWholeFile", path)) return std::nullopt;
    return sim_.ReadWholeFile(path);
  }
  bool RemoveFile(const Text& path) override { return !Fails("RemoveFile", path) && sim_.RemoveFile(path); }
  std::optional<uint32_t> ReadAttributes(const Text& path) override {
    if (Fails("ReadAttributes", path)) return std::nullopt;
    return sim_.ReadAttributes(path);
  }
  bool RenameFile(const Text& path, const Text& new_name) override {
    return !Fails("RenameFile", path) && sim_.RenameFile(path, new_name);
  }
  bool WriteAttributes(const Text& path, uint32_t attributes) override {
    return !Fails("WriteAttributes", path) && sim_.WriteAttributes(path, attributes);
  }
  bool RemoveFolder(const Text& path) override {
    return !Fails("RemoveFolder", path) && sim_.RemoveFolder(path);
  }
  bool DeleteAtNextRestart(const Text& path) override {
    return !Fails("DeleteAtNextRestart", path) && sim_.DeleteAtNextRestart(path);
  }
  std::optional<std::vector<FolderEntry>> ListFolder(const Text& pattern) override {
    if (Fails("ListFolder", pattern)) return std::nullopt;
    return sim_.ListFolder(pattern);
  }
  std::optional<Text> ShortPathName(const Text& path) override {
    if (Fails("ShortPathName", path)) return std::nullopt;
    return sim_.ShortPathName(path);
  }
  std::optional<Text> FinalPath(const Text& path) override {
    if (Fails("FinalPath", path)) return std::nullopt;
    return sim_.FinalPath(path);
  }
  std::optional<FileIdentity> FileIdentityOf(const Text& path) override {
    if (Fails("FileIdentityOf", path)) return std::nullopt;
    return sim_.FileIdentityOf(path);
  }
  std::optional<PlaceInfo> InspectPlace(const Text& path) override {
    if (Fails("InspectPlace", path)) return std::nullopt;
    return sim_.InspectPlace(path);
  }
  std::optional<uint32_t> RightsOfOthers(const Text& path) override {
    if (Fails("RightsOfOthers", path)) return std::nullopt;
    return sim_.RightsOfOthers(path);
  }
  PlaceOutcome RemovePlace(const Text& path, const Text& expected) override {
    if (Fails("RemovePlace", path)) return PlaceOutcome::Failed;
    return sim_.RemovePlace(path, expected);
  }
  PlaceOutcome ReadPlace(const Text& path, const Text& expected, std::string& bytes) override {
    if (Fails("ReadPlace", path)) return PlaceOutcome::Failed;
    return sim_.ReadPlace(path, expected, bytes);
  }
  PlaceOutcome RewritePlace(const Text& path, const Text& expected, const std::string& bytes) override {
    if (Fails("RewritePlace", path)) return PlaceOutcome::Failed;
    return sim_.RewritePlace(path, expected, bytes);
  }
  std::unique_ptr<HeldPlace> HoldFolder(const Text& path, const Text& expected, bool to_remove,
                                        PlaceOutcome& outcome) override {
    if (Fails("HoldFolder", path)) {
      outcome = PlaceOutcome::Failed;
      return nullptr;
    }
    return sim_.HoldFolder(path, expected, to_remove, outcome);
  }
  std::unique_ptr<HeldPlace> HoldFolderIn(HeldPlace& folder, const Text& name,
                                          PlaceOutcome& outcome) override {
    if (Fails("HoldFolderIn", name)) {
      outcome = PlaceOutcome::Failed;
      return nullptr;
    }
    return sim_.HoldFolderIn(folder, name, outcome);
  }
  std::optional<std::vector<FolderEntry>> ListHeldFolder(HeldPlace& folder) override {
    if (Fails("ListHeldFolder", u"")) return std::nullopt;
    return sim_.ListHeldFolder(folder);
  }
  PlaceOutcome RenameInHeldFolder(HeldPlace& folder, const Text& name, const Text& new_name) override {
    if (Fails("RenameInHeldFolder", name)) return PlaceOutcome::Failed;
    return sim_.RenameInHeldFolder(folder, name, new_name);
  }
  PlaceOutcome RemoveInHeldFolder(HeldPlace& folder, const Text& name, bool confirm) override {
    if (Fails("RemoveInHeldFolder", name)) return PlaceOutcome::Failed;
    return sim_.RemoveInHeldFolder(folder, name, confirm);
  }
  PlaceOutcome RemoveHeldFolder(HeldPlace& folder) override {
    if (Fails("RemoveHeldFolder", u"")) return PlaceOutcome::Failed;
    return sim_.RemoveHeldFolder(folder);
  }
  std::unique_ptr<HeldPlace> HoldFile(const Text& path, const Text& expected,
                                      PlaceOutcome& outcome) override {
    if (Fails("HoldFile", path)) {
      outcome = PlaceOutcome::Failed;
      return nullptr;
    }
    return sim_.HoldFile(path, expected, outcome);
  }
  bool ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated, bool want_process,
                  ProcessHandle& process) override {
    process = 0;
    return !Fails("ShellStart", file) &&
           sim_.ShellStart(file, parameters, show, elevated, want_process, process);
  }
  WaitResult WaitForProcessOrSentMessage(ProcessHandle process) override {
    if (Fails("WaitForProcessOrSentMessage", u"")) return WaitResult::Failed;
    return sim_.WaitForProcessOrSentMessage(process);
  }
  WaitResult WaitForProcessOrMessage(ProcessHandle process) override {
    if (Fails("WaitForProcessOrMessage", u"")) return WaitResult::Failed;
    return sim_.WaitForProcessOrMessage(process);
  }
  std::optional<uint32_t> ProcessExitCode(ProcessHandle process) override {
    if (Fails("ProcessExitCode", u"")) return std::nullopt;
    return sim_.ProcessExitCode(process);
  }
  std::optional<std::vector<ProcessEntry>> ListProcesses() override {
    if (Fails("ListProcesses", u"")) return std::nullopt;
    return sim_.ListProcesses();
  }
  std::optional<std::vector<FileHolder>> FileHolders(const Text& path) override {
    if (Fails("FileHolders", path)) return std::nullopt;
    return sim_.FileHolders(path);
  }
  std::optional<Text> ProcessImagePath(int32_t process_id) override {
    if (Fails("ProcessImagePath", DecimalText(process_id))) return std::nullopt;
    return sim_.ProcessImagePath(process_id);
  }
  bool EndProcessById(int32_t process_id, uint32_t exit_code) override {
    return !Fails("EndProcessById", DecimalText(process_id)) && sim_.EndProcessById(process_id, exit_code);
  }
  LockOutcome TakeNamedLock(const Text& name, LockKeeping keeping) override {
    if (Fails("TakeNamedLock", name)) return LockOutcome::Refused;
    return sim_.TakeNamedLock(name, keeping);
  }
  bool MakeNamedEvent(const Text& name) override {
    return !Fails("MakeNamedEvent", name) && sim_.MakeNamedEvent(name);
  }
  std::optional<bool> NamedEventIsSet(const Text& name) override {
    if (Fails("NamedEventIsSet", name)) return std::nullopt;
    return sim_.NamedEventIsSet(name);
  }
  bool SetNamedEvent(const Text& name) override {
    return !Fails("SetNamedEvent", name) && sim_.SetNamedEvent(name);
  }
  // What GetTempPathW and GetSystemDirectoryW give when they fail.
  Text TempPath() override { return Fails("TempPath", u"") ? Text() : sim_.TempPath(); }
  Text SystemDirectory() override { return Fails("SystemDirectory", u"") ? Text() : sim_.SystemDirectory(); }
  std::optional<Text> KnownFolderPath(const Guid& id) override {
    if (Fails("KnownFolderPath", u"")) return std::nullopt;
    return sim_.KnownFolderPath(id);
  }
  bool Is64BitProcess() override { return sim_.Is64BitProcess(); }
  std::optional<bool> QueryWow64() override {
    if (Fails("QueryWow64", u"")) return std::nullopt;
    return sim_.QueryWow64();
  }
  bool FindRedirectionFunctions() override {
    return !Fails("FindRedirectionFunctions", u"") && sim_.FindRedirectionFunctions();
  }
  bool DisableFsRedirection(uint64_t& cookie) override {
    return !Fails("DisableFsRedirection", u"") && sim_.DisableFsRedirection(cookie);
  }
  bool RevertFsRedirection(uint64_t cookie) override {
    return !Fails("RevertFsRedirection", u"") && sim_.RevertFsRedirection(cookie);
  }
  // MessageBoxW gives 0 when it cannot show the box.
  int ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) override {
    return Fails("ShowMessageBox", text) ? 0 : sim_.ShowMessageBox(owner, text, title, style);
  }
  // The shell reports nothing; a failure starts nothing.
  void ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) override {
    if (!Fails("ShellOpen", file)) sim_.ShellOpen(file, parameters, folder, show);
  }
  bool SetCurrentFolder(const Text& path) override {
    return !Fails("SetCurrentFolder", path) && sim_.SetCurrentFolder(path);
  }
  int LoadFontFile(const Text& path) override {
    return Fails("LoadFontFile", path) ? 0 : sim_.LoadFontFile(path);
  }
  bool FindTokenMembershipCheck() override {
    return !Fails("FindTokenMembershipCheck", u"") && sim_.FindTokenMembershipCheck();
  }
  std::optional<bool> TokenHasMembership(const Sid& group) override {
    if (Fails("TokenHasMembership", u"")) return std::nullopt;
    return sim_.TokenHasMembership(group);
  }
  std::optional<std::vector<TokenGroup>> ReadTokenGroups() override {
    if (Fails("ReadTokenGroups", u"")) return std::nullopt;
    return sim_.ReadTokenGroups();
  }
  bool IsElevatedOrSystem() override {
    return !Fails("IsElevatedOrSystem", u"") && sim_.IsElevatedOrSystem();
  }
  // What GetSystemWindowsDirectoryW gives when it fails.
  Text SystemWindowsDirectory() override {
    return Fails("SystemWindowsDirectory", u"") ? Text() : sim_.SystemWindowsDirectory();
  }
  std::optional<uint64_t> RandomNumber() override {
    if (Fails("RandomNumber", u"")) return std::nullopt;
    return sim_.RandomNumber();
  }
  bool CreateProtectedFolder(const Text& path) override {
    return !Fails("CreateProtectedFolder", path) && sim_.CreateProtectedFolder(path);
  }
  bool CreateNewFile(const Text& path, const std::string& bytes) override {
    return !Fails("CreateNewFile", path) && sim_.CreateNewFile(path, bytes);
  }
  bool CreateNewFolder(const Text& path) override {
    return !Fails("CreateNewFolder", path) && sim_.CreateNewFolder(path);
  }
  bool EnforceRedirectionTrust() override {
    return !Fails("EnforceRedirectionTrust", u"") && sim_.EnforceRedirectionTrust();
  }
  bool RequestRestart() override { return !Fails("RequestRestart", u"") && sim_.RequestRestart(); }
  bool EnableShutdownPrivilege() override {
    return !Fails("EnableShutdownPrivilege", u"") && sim_.EnableShutdownPrivilege();
  }
  bool UnloadFontFile(const Text& path) override {
    return !Fails("UnloadFontFile", path) && sim_.UnloadFontFile(path);
  }
  std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text& path) override {
    if (Fails("ReadTypeLibraryAttributes", path)) return std::nullopt;
    return sim_.ReadTypeLibraryAttributes(path);
  }
  bool UnregisterTypeLibrary(const TypeLibraryIdentity& identity) override {
    return !Fails("UnregisterTypeLibrary", u"") && sim_.UnregisterTypeLibrary(identity);
  }
  bool WriteWholeFile(const Text& path, const std::string& bytes) override {
    return !Fails("WriteWholeFile", path) && sim_.WriteWholeFile(path, bytes);
  }
  bool ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) override {
    return !Fails("ReplaceFileContent", path) && sim_.ReplaceFileContent(path, temporary, bytes);
  }
  LocalTime Now() override { return sim_.Now(); }
  SystemError LastError() override { return sim_.LastError(); }
  AppendOutcome AppendToFile(
      const Text& path, const std::optional<Text>& expected, size_t head_size,
      const std::function<std::optional<std::string>(const AppendTarget&)>& bytes_for) override {
    if (Fails("AppendToFile", path)) return AppendOutcome::Failed;
    return sim_.AppendToFile(path, expected, head_size, bytes_for);
  }
  RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override {
    return Fails("OpenRegistryKey", path) ? 0 : sim_.OpenRegistryKey(root, path, access);
  }
  RegistryKey CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override {
    return Fails("CreateRegistryKey", path) ? 0 : sim_.CreateRegistryKey(root, path, access);
  }
  void CloseRegistryKey(RegistryKey key) override { sim_.CloseRegistryKey(key); }
  bool RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override {
    return !Fails("RemoveRegistryKey", path) && sim_.RemoveRegistryKey(root, path, access);
  }
  std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) override {
    if (Fails("RegistrySubkeyNames", u"")) return std::nullopt;
    return sim_.RegistrySubkeyNames(key);
  }
  std::optional<Text> RegistryKeyName(RegistryKey key) override {
    if (Fails("RegistryKeyName", u"")) return std::nullopt;
    return sim_.RegistryKeyName(key);
  }
  std::optional<std::vector<Text>> RegistryValueNames(RegistryKey key) override {
    if (Fails("RegistryValueNames", u"")) return std::nullopt;
    return sim_.RegistryValueNames(key);
  }
  bool RegistryValueExists(RegistryKey key, const Text& name) override {
    return !Fails("RegistryValueExists", name) && sim_.RegistryValueExists(key, name);
  }
  std::optional<RegistryValue> ReadRegistryValue(RegistryKey key, const Text& name) override {
    if (Fails("ReadRegistryValue", name)) return std::nullopt;
    return sim_.ReadRegistryValue(key, name);
  }
  bool WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) override {
    return !Fails("WriteRegistryValue", name) && sim_.WriteRegistryValue(key, name, value);
  }
  bool RemoveRegistryValue(RegistryKey key, const Text& name) override {
    return !Fails("RemoveRegistryValue", name) && sim_.RemoveRegistryValue(key, name);
  }

 private:
  bool Fails(const char* operation, const Text& argument) {
    const std::string call = std::string(operation) + "(" + TextToUtf8(argument) + ")";
    first_calls_.emplace(call, ++calls_);
    if (before_each_call) before_each_call(calls_);
    if (calls_ != fail_at_) return false;
    failed_ = call;
    return true;
  }

  SimWindows& sim_;
  uint64_t fail_at_;
  uint64_t calls_ = 0;
  std::string failed_;
  std::map<std::string, uint64_t> first_calls_;
};
