// A platform that forwards every call to the simulated Windows and makes
// one call of a failable operation fail: the k-th, counted over all of
// them. The failure is the one the operation documents (false, nothing, 0,
// a refused start, an answer the user never gave, an empty folder name)
// and nothing of the call reaches the machine. With k = 0 nothing fails and
// the calls are only counted.
//
// The failable operations are the ones named here; every other call is
// forwarded as it is and never fails: the program's own facts (its
// arguments, path, process, current folder, the clock, the last error), its
// ending, its window and notices, the code pages, the closing of handles,
// the Windows version and the bitness of the process. Nor does ShellFolder:
// the shell names no folder only where there is none (or none that can be
// reached), and a failing look-up of a folder that is there, and whose
// files the program can still reach, is no failure Windows makes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "system/sim/sim_windows.h"
#include "tests/forwarding_platform.h"

class FaultyPlatform : public ForwardingPlatform {
 public:
  FaultyPlatform(SimWindows& sim, uint64_t fail_at) : ForwardingPlatform(sim), fail_at_(fail_at) {}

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

  bool FileExists(const Text& path) override {
    return !Fails("FileExists", path) && Forward::FileExists(path);
  }
  bool FolderExists(const Text& path) override {
    return !Fails("FolderExists", path) && Forward::FolderExists(path);
  }
  std::optional<std::string> ReadWholeFile(const Text& path) override {
    if (Fails("ReadWholeFile", path)) return std::nullopt;
    return Forward::ReadWholeFile(path);
  }
  bool RemoveFile(const Text& path) override {
    return !Fails("RemoveFile", path) && Forward::RemoveFile(path);
  }
  std::optional<uint32_t> ReadAttributes(const Text& path) override {
    if (Fails("ReadAttributes", path)) return std::nullopt;
    return Forward::ReadAttributes(path);
  }
  bool RenameFile(const Text& path, const Text& new_name) override {
    return !Fails("RenameFile", path) && Forward::RenameFile(path, new_name);
  }
  bool WriteAttributes(const Text& path, uint32_t attributes) override {
    return !Fails("WriteAttributes", path) && Forward::WriteAttributes(path, attributes);
  }
  bool RemoveFolder(const Text& path) override {
    return !Fails("RemoveFolder", path) && Forward::RemoveFolder(path);
  }
  bool DeleteAtNextRestart(const Text& path) override {
    return !Fails("DeleteAtNextRestart", path) && Forward::DeleteAtNextRestart(path);
  }
  std::optional<std::vector<FolderEntry>> ListFolder(const Text& pattern) override {
    if (Fails("ListFolder", pattern)) return std::nullopt;
    return Forward::ListFolder(pattern);
  }
  std::optional<Text> ShortPathName(const Text& path) override {
    if (Fails("ShortPathName", path)) return std::nullopt;
    return Forward::ShortPathName(path);
  }
  std::optional<Text> FinalPath(const Text& path) override {
    if (Fails("FinalPath", path)) return std::nullopt;
    return Forward::FinalPath(path);
  }
  std::optional<FileIdentity> FileIdentityOf(const Text& path) override {
    if (Fails("FileIdentityOf", path)) return std::nullopt;
    return Forward::FileIdentityOf(path);
  }
  std::optional<PlaceInfo> InspectPlace(const Text& path) override {
    if (Fails("InspectPlace", path)) return std::nullopt;
    return Forward::InspectPlace(path);
  }
  std::optional<uint32_t> RightsOfOthers(const Text& path) override {
    if (Fails("RightsOfOthers", path)) return std::nullopt;
    return Forward::RightsOfOthers(path);
  }
  PlaceOutcome RemovePlace(const Text& path, const Text& expected) override {
    if (Fails("RemovePlace", path)) return PlaceOutcome::Failed;
    return Forward::RemovePlace(path, expected);
  }
  PlaceOutcome ReadPlace(const Text& path, const Text& expected, std::string& bytes) override {
    if (Fails("ReadPlace", path)) return PlaceOutcome::Failed;
    return Forward::ReadPlace(path, expected, bytes);
  }
  PlaceOutcome RewritePlace(const Text& path, const Text& expected, const std::string& bytes) override {
    if (Fails("RewritePlace", path)) return PlaceOutcome::Failed;
    return Forward::RewritePlace(path, expected, bytes);
  }
  std::unique_ptr<HeldPlace> HoldFolder(const Text& path, const Text& expected, bool to_remove,
                                        PlaceOutcome& outcome) override {
    if (Fails("HoldFolder", path)) {
      outcome = PlaceOutcome::Failed;
      return nullptr;
    }
    return Forward::HoldFolder(path, expected, to_remove, outcome);
  }
  std::unique_ptr<HeldPlace> HoldFolderIn(HeldPlace& folder, const Text& name,
                                          PlaceOutcome& outcome) override {
    if (Fails("HoldFolderIn", name)) {
      outcome = PlaceOutcome::Failed;
      return nullptr;
    }
    return Forward::HoldFolderIn(folder, name, outcome);
  }
  std::optional<std::vector<FolderEntry>> ListHeldFolder(HeldPlace& folder) override {
    if (Fails("ListHeldFolder", u"")) return std::nullopt;
    return Forward::ListHeldFolder(folder);
  }
  PlaceOutcome RenameInHeldFolder(HeldPlace& folder, const Text& name, const Text& new_name) override {
    if (Fails("RenameInHeldFolder", name)) return PlaceOutcome::Failed;
    return Forward::RenameInHeldFolder(folder, name, new_name);
  }
  PlaceOutcome RemoveInHeldFolder(HeldPlace& folder, const Text& name, bool confirm) override {
    if (Fails("RemoveInHeldFolder", name)) return PlaceOutcome::Failed;
    return Forward::RemoveInHeldFolder(folder, name, confirm);
  }
  PlaceOutcome RemoveHeldFolder(HeldPlace& folder) override {
    if (Fails("RemoveHeldFolder", u"")) return PlaceOutcome::Failed;
    return Forward::RemoveHeldFolder(folder);
  }
  std::unique_ptr<HeldPlace> HoldFile(const Text& path, const Text& expected,
                                      PlaceOutcome& outcome) override {
    if (Fails("HoldFile", path)) {
      outcome = PlaceOutcome::Failed;
      return nullptr;
    }
    return Forward::HoldFile(path, expected, outcome);
  }
  bool ShellStart(const Text& file, const Text& parameters, uint16_t show, bool elevated, bool want_process,
                  ProcessHandle& process) override {
    process = 0;
    return !Fails("ShellStart", file) &&
           Forward::ShellStart(file, parameters, show, elevated, want_process, process);
  }
  WaitResult WaitForProcessOrSentMessage(ProcessHandle process) override {
    if (Fails("WaitForProcessOrSentMessage", u"")) return WaitResult::Failed;
    return Forward::WaitForProcessOrSentMessage(process);
  }
  WaitResult WaitForProcessOrMessage(ProcessHandle process) override {
    if (Fails("WaitForProcessOrMessage", u"")) return WaitResult::Failed;
    return Forward::WaitForProcessOrMessage(process);
  }
  std::optional<uint32_t> ProcessExitCode(ProcessHandle process) override {
    if (Fails("ProcessExitCode", u"")) return std::nullopt;
    return Forward::ProcessExitCode(process);
  }
  std::optional<std::vector<ProcessEntry>> ListProcesses() override {
    if (Fails("ListProcesses", u"")) return std::nullopt;
    return Forward::ListProcesses();
  }
  std::optional<std::vector<FileHolder>> FileHolders(const Text& path) override {
    if (Fails("FileHolders", path)) return std::nullopt;
    return Forward::FileHolders(path);
  }
  std::optional<Text> ProcessImagePath(int32_t process_id) override {
    if (Fails("ProcessImagePath", DecimalText(process_id))) return std::nullopt;
    return Forward::ProcessImagePath(process_id);
  }
  bool EndProcessById(int32_t process_id, uint32_t exit_code) override {
    return !Fails("EndProcessById", DecimalText(process_id)) &&
           Forward::EndProcessById(process_id, exit_code);
  }
  LockOutcome TakeNamedLock(const Text& name, LockKeeping keeping) override {
    if (Fails("TakeNamedLock", name)) return LockOutcome::Refused;
    return Forward::TakeNamedLock(name, keeping);
  }
  bool MakeNamedEvent(const Text& name) override {
    return !Fails("MakeNamedEvent", name) && Forward::MakeNamedEvent(name);
  }
  std::optional<bool> NamedEventIsSet(const Text& name) override {
    if (Fails("NamedEventIsSet", name)) return std::nullopt;
    return Forward::NamedEventIsSet(name);
  }
  bool SetNamedEvent(const Text& name) override {
    return !Fails("SetNamedEvent", name) && Forward::SetNamedEvent(name);
  }
  // What GetTempPathW and GetSystemDirectoryW give when they fail.
  Text TempPath() override { return Fails("TempPath", u"") ? Text() : Forward::TempPath(); }
  Text SystemDirectory() override {
    return Fails("SystemDirectory", u"") ? Text() : Forward::SystemDirectory();
  }
  std::optional<Text> KnownFolderPath(const Guid& id) override {
    if (Fails("KnownFolderPath", u"")) return std::nullopt;
    return Forward::KnownFolderPath(id);
  }
  std::optional<bool> QueryWow64() override {
    if (Fails("QueryWow64", u"")) return std::nullopt;
    return Forward::QueryWow64();
  }
  bool FindRedirectionFunctions() override {
    return !Fails("FindRedirectionFunctions", u"") && Forward::FindRedirectionFunctions();
  }
  bool DisableFsRedirection(uint64_t& cookie) override {
    return !Fails("DisableFsRedirection", u"") && Forward::DisableFsRedirection(cookie);
  }
  bool RevertFsRedirection(uint64_t cookie) override {
    return !Fails("RevertFsRedirection", u"") && Forward::RevertFsRedirection(cookie);
  }
  // MessageBoxW gives 0 when it cannot show the box.
  int ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) override {
    return Fails("ShowMessageBox", text) ? 0 : Forward::ShowMessageBox(owner, text, title, style);
  }
  // The shell reports nothing; a failure starts nothing.
  void ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) override {
    if (!Fails("ShellOpen", file)) Forward::ShellOpen(file, parameters, folder, show);
  }
  bool SetCurrentFolder(const Text& path) override {
    return !Fails("SetCurrentFolder", path) && Forward::SetCurrentFolder(path);
  }
  int LoadFontFile(const Text& path) override {
    return Fails("LoadFontFile", path) ? 0 : Forward::LoadFontFile(path);
  }
  bool FindTokenMembershipCheck() override {
    return !Fails("FindTokenMembershipCheck", u"") && Forward::FindTokenMembershipCheck();
  }
  std::optional<bool> TokenHasMembership(const Sid& group) override {
    if (Fails("TokenHasMembership", u"")) return std::nullopt;
    return Forward::TokenHasMembership(group);
  }
  std::optional<std::vector<TokenGroup>> ReadTokenGroups() override {
    if (Fails("ReadTokenGroups", u"")) return std::nullopt;
    return Forward::ReadTokenGroups();
  }
  bool IsElevatedOrSystem() override {
    return !Fails("IsElevatedOrSystem", u"") && Forward::IsElevatedOrSystem();
  }
  // What GetSystemWindowsDirectoryW gives when it fails.
  Text SystemWindowsDirectory() override {
    return Fails("SystemWindowsDirectory", u"") ? Text() : Forward::SystemWindowsDirectory();
  }
  std::optional<uint64_t> RandomNumber() override {
    if (Fails("RandomNumber", u"")) return std::nullopt;
    return Forward::RandomNumber();
  }
  bool CreateProtectedFolder(const Text& path) override {
    return !Fails("CreateProtectedFolder", path) && Forward::CreateProtectedFolder(path);
  }
  bool CreateNewFile(const Text& path, const std::string& bytes) override {
    return !Fails("CreateNewFile", path) && Forward::CreateNewFile(path, bytes);
  }
  bool CreateNewFolder(const Text& path) override {
    return !Fails("CreateNewFolder", path) && Forward::CreateNewFolder(path);
  }
  bool EnforceRedirectionTrust() override {
    return !Fails("EnforceRedirectionTrust", u"") && Forward::EnforceRedirectionTrust();
  }
  bool RequestRestart() override { return !Fails("RequestRestart", u"") && Forward::RequestRestart(); }
  bool EnableShutdownPrivilege() override {
    return !Fails("EnableShutdownPrivilege", u"") && Forward::EnableShutdownPrivilege();
  }
  bool UnloadFontFile(const Text& path) override {
    return !Fails("UnloadFontFile", path) && Forward::UnloadFontFile(path);
  }
  std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text& path) override {
    if (Fails("ReadTypeLibraryAttributes", path)) return std::nullopt;
    return Forward::ReadTypeLibraryAttributes(path);
  }
  bool UnregisterTypeLibrary(const TypeLibraryIdentity& identity) override {
    return !Fails("UnregisterTypeLibrary", u"") && Forward::UnregisterTypeLibrary(identity);
  }
  bool WriteWholeFile(const Text& path, const std::string& bytes) override {
    return !Fails("WriteWholeFile", path) && Forward::WriteWholeFile(path, bytes);
  }
  bool ReplaceFileContent(const Text& path, const Text& temporary, const std::string& bytes) override {
    return !Fails("ReplaceFileContent", path) && Forward::ReplaceFileContent(path, temporary, bytes);
  }
  AppendOutcome AppendToFile(
      const Text& path, const std::optional<Text>& expected, size_t head_size,
      const std::function<std::optional<std::string>(const AppendTarget&)>& bytes_for) override {
    if (Fails("AppendToFile", path)) return AppendOutcome::Failed;
    return Forward::AppendToFile(path, expected, head_size, bytes_for);
  }
  RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override {
    return Fails("OpenRegistryKey", path) ? 0 : Forward::OpenRegistryKey(root, path, access);
  }
  RegistryKey CreateRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override {
    return Fails("CreateRegistryKey", path) ? 0 : Forward::CreateRegistryKey(root, path, access);
  }
  bool RemoveRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override {
    return !Fails("RemoveRegistryKey", path) && Forward::RemoveRegistryKey(root, path, access);
  }
  std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) override {
    if (Fails("RegistrySubkeyNames", u"")) return std::nullopt;
    return Forward::RegistrySubkeyNames(key);
  }
  std::optional<Text> RegistryKeyName(RegistryKey key) override {
    if (Fails("RegistryKeyName", u"")) return std::nullopt;
    return Forward::RegistryKeyName(key);
  }
  std::optional<std::vector<Text>> RegistryValueNames(RegistryKey key) override {
    if (Fails("RegistryValueNames", u"")) return std::nullopt;
    return Forward::RegistryValueNames(key);
  }
  bool RegistryValueExists(RegistryKey key, const Text& name) override {
    return !Fails("RegistryValueExists", name) && Forward::RegistryValueExists(key, name);
  }
  std::optional<RegistryValue> ReadRegistryValue(RegistryKey key, const Text& name) override {
    if (Fails("ReadRegistryValue", name)) return std::nullopt;
    return Forward::ReadRegistryValue(key, name);
  }
  bool WriteRegistryValue(RegistryKey key, const Text& name, const RegistryValue& value) override {
    return !Fails("WriteRegistryValue", name) && Forward::WriteRegistryValue(key, name, value);
  }
  bool RemoveRegistryValue(RegistryKey key, const Text& name) override {
    return !Fails("RemoveRegistryValue", name) && Forward::RemoveRegistryValue(key, name);
  }

 private:
  using Forward = ForwardingPlatform;

  bool Fails(const char* operation, const Text& argument) {
    const std::string call = std::string(operation) + "(" + TextToUtf8(argument) + ")";
    first_calls_.emplace(call, ++calls_);
    if (before_each_call) before_each_call(calls_);
    if (calls_ != fail_at_) return false;
    failed_ = call;
    return true;
  }

  uint64_t fail_at_;
  uint64_t calls_ = 0;
  std::string failed_;
  std::map<std::string, uint64_t> first_calls_;
};
