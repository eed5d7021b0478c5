// A platform that can only look: it hands every question about the machine
// to the platform it wraps and refuses every change. A refused operation
// answers as a failure would (false, nothing, no handle), reaches nothing of
// the wrapped platform, and is noted in `refused`. The checker for
// configuration files looks at a machine through it.
//
// What is not named here is refused by RefusingPlatform; asking about a
// started process is among it, since none was started through this platform.
#pragma once

#include <vector>

#include "system/refusing_platform.h"

class ReadOnlyPlatform : public RefusingPlatform {
 public:
  explicit ReadOnlyPlatform(Platform& machine) : machine_(machine) {}

  // Every refused operation, by name and first argument, in order.
  std::vector<Text> refused;

  std::vector<Text> CommandLineArguments() override;
  Text ModulePath() override;
  int32_t CurrentProcessId() override;
  // Ends the looking program itself, which changes nothing on the machine.
  [[noreturn]] void EndProcess(uint32_t code) override;
  std::optional<std::vector<ProcessEntry>> ListProcesses() override;
  std::optional<Text> ProcessImagePath(int32_t process_id) override;

  bool FileExists(const Text& path) override;
  bool FolderExists(const Text& path) override;
  std::optional<std::string> ReadWholeFile(const Text& path) override;
  std::optional<uint32_t> ReadAttributes(const Text& path) override;
  std::optional<std::vector<FolderEntry>> ListFolder(const Text& pattern) override;
  std::optional<Text> ShortPathName(const Text& path) override;
  std::optional<Text> FinalPath(const Text& path) override;
  std::optional<FileIdentity> FileIdentityOf(const Text& path) override;
  std::optional<PlaceInfo> InspectPlace(const Text& path) override;
  std::optional<uint32_t> RightsOfOthers(const Text& path) override;
  PlaceOutcome ReadPlace(const Text& path, const Text& expected, std::string& bytes) override;
  // Holding a file opens it for reading, and changes nothing.
  std::unique_ptr<HeldPlace> HoldFile(const Text& path, const Text& expected, PlaceOutcome& outcome) override;
  Text CurrentFolder() override;

  Text TempPath() override;
  Text SystemDirectory() override;
  Text SystemWindowsDirectory() override;
  std::optional<Text> ShellFolder(int csidl) override;
  std::optional<Text> KnownFolderPath(const Guid& id) override;

  // Opens with read rights only, whatever access is asked for, so that the
  // key handed out cannot change anything either.
  RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override;
  void CloseRegistryKey(RegistryKey key) override;
  std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) override;
  std::optional<Text> RegistryKeyName(RegistryKey key) override;
  std::optional<std::vector<Text>> RegistryValueNames(RegistryKey key) override;
  bool RegistryValueExists(RegistryKey key, const Text& name) override;
  std::optional<RegistryValue> ReadRegistryValue(RegistryKey key, const Text& name) override;

  Text ApplicationTitle() override;
  Text Caption() override;
  int ScreenWidth() override;
  bool Terminating() override;

  std::optional<TypeLibraryIdentity> ReadTypeLibraryAttributes(const Text& path) override;

  LocalTime Now() override;
  SystemError LastError() override;

  bool IsNtPlatform() override;
  uint32_t WindowsMajorVersion() override;
  bool FindTokenMembershipCheck() override;
  std::optional<bool> TokenHasMembership(const Sid& group) override;
  std::optional<std::vector<TokenGroup>> ReadTokenGroups() override;
  bool IsElevatedOrSystem() override;
  std::optional<uint64_t> RandomNumber() override;

  bool Is64BitProcess() override;
  std::optional<bool> QueryWow64() override;
  bool FindRedirectionFunctions() override;

  uint32_t AnsiCodePage() override;
  uint32_t OemCodePage() override;
  Text Decode(const std::string& bytes, uint32_t code_page) override;
  std::string Encode(const Text& text, uint32_t code_page) override;
  Text SystemUpper(const Text& text) override;

 protected:
  void NoteRefused(TextView operation, TextView argument) override;

 private:
  Platform& machine_;
};
