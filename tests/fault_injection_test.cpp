// Every call that can fail, failing: over a configuration with an entry of
// every kind, the run is repeated once for each failable platform call the
// whole run makes, with that one call failing. Each run must end with the
// exit code the failure calls for, change only what the configuration
// names, and leave nothing half done: an INI file whole or fully edited and
// no temporary file beside it, a class key's copy moved back whole or not
// at all.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/faulty_platform.h"
#include "tests/property/property_run.h"

namespace {

const Text kProgramFolder = u"C:\\Program Files\\Vendor Tool";
const Text kPrograms = u"C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

// An entry of every kind, and every setting that makes the run do more.
std::vector<ConfigLine> EveryKindOfEntry() {
  const Text p = kProgramFolder;
  std::vector<ConfigLine> config = {
      {u"General", u"AppName", u"Vendor Tool"},
      {u"General", u"AppVersion", u"2.1"},
      {u"General", u"InstallDir", p},
      {u"General", u"UninstallFull", u"1"},
      {u"General", u"ProgramGroupDir", kPrograms + u"\\Vendor Tool"},
      {u"General", u"x64", u"1"},
      {u"General", u"Admin", u"1"},
      {u"General", u"MainExe", p + u"\\tool.exe"},
      {u"General", u"CloseMainExe", u"1"},
      {u"General", u"CloseApp", u"helper.exe"},
      {u"General", u"RegAsmExe", u"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\RegAsm.exe"},
      {u"General", u"UninstallSettingsCommand", u"del /q \"" + p + u"\\settings.ini\""},
      {u"General", u"UninstallRestart", u"1"},
      {u"General", u"UninstallURL", u"https://vendor.example/bye"},
      {u"Messages", u"4", u"%s is running."},
      {u"Messages", u"7", u"Remove your settings?"},
      {u"Messages", u"9", u"These files stay:"},
  };
  auto list = [&config](const Text& section, const std::vector<Text>& entries) {
    for (size_t index = 0; index < entries.size(); ++index)
      config.push_back({section, DecimalText(static_cast<int64_t>(index)), entries[index]});
  };
  list(u"ExecBeforeUninstall",
       {p + u"\\tool.exe*?/cleanup*?HIDE*?YES*?NO",
        u"IFMSG(Remove the settings?)*?" + p + u"\\tool.exe /settings*?NORMAL*?YES*?NO",
        u"IF <ExitCode>=7*?HALT(Seven)*?NORMAL*?NO*?NO", u"WOW64OFF*?*?NORMAL*?NO*?NO",
        u"WOW64ON*?*?NORMAL*?NO*?NO", u"SHCNE_ASSOCCHANGED*?*?NORMAL*?NO*?NO"});
  list(u"Environment", {u"UUPath*?" + p + u"\\bin", u"DUVENDOR_HOME", u"WUVENDOR_MODE*?quiet",
                        u"USPath*?" + p + u"\\bin", u"DSVENDOR_ROOT", u"UULIST_VAR*?" + p + u"\\bin"});
  list(u"Fonts", {p + u"\\font.ttf"});
  list(u"ActiveX", {p + u"\\server.ocx"});
  list(u".NET-Assembly", {p + u"\\asm.dll"});
  list(u"TypeLibrary", {p + u"\\types.tlb"});
  list(u"INIValues", {u"C:\\ProgramData\\Other Vendor\\shared.ini*?Plugins*?Vendor Tool",
                      u"C:\\Users\\User\\AppData\\Roaming\\Other Vendor\\plugins.ini*?Plugins*?Vendor"});
  list(u"Files",
       {p + u"\\tool.exe", p + u"\\tool.dll", p + u"\\readme.txt", p + u"\\a & b.log",
        p + u"\\bin\\helper.exe", p + u"\\data\\locked.db", p + u"\\G\u00E4rtner.txt", p + u"\\missing.txt"});
  list(u"RegistryKeys",
       {u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Tool", u"3HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor",
        u"DHKEY_CURRENT_USER\\Software\\Vendor\\Tool", u"DHKEY_CURRENT_USER\\Software\\Classes\\.vnd",
        u"DHKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\VendorFile",
        u"3HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\VendorFile",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vendor Tool",
        u"DHKEY_CURRENT_USER\\Software\\Microsoft"});
  list(u"RegistryValues",
       {u"DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run*?Vendor Tool",
        u"6HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run*?Vendor Tool"});
  list(u"Folders", {p, p + u"\\data", p + u"\\data\\cache", p + u"\\empty", p + u"\\Docs"});
  list(u"ExecAfterUninstall",
       {u"IF <ExitCode>=0*?MSG(Done)*?NORMAL*?NO*?NO", p + u"\\bin\\helper.exe*?*?HIDE*?NO*?NO"});
  return config;
}

// The failures that end the run with exit code 1: the configuration file
// cannot be found or read, or the rights check cannot tell that the user
// is an administrator. Every other one is passed over.
// An elevated run reads its configuration only once it has seen that others
// cannot change it: a look that fails on the way, up to that reading, stops
// it (call `config_read` is that reading). The look for the configuration
// at the end, before it is moved aside for the script, is no such look
// (`config_found` is the first one).
uint32_t ExpectedExitCode(const std::string& failed, uint64_t k, uint64_t config_read,
                          uint64_t config_found) {
  const std::string config = TextToUtf8(kProgramFolder) + "\\Uninstall.ini";
  if (failed == "FileExists(" + config + ")") return k == config_found ? 1 : 0;
  for (const std::string& ending : {"ReadWholeFile(" + config + ")", std::string("TokenHasMembership()")})
    if (failed == ending) return 1;
  for (const char* look : {"FinalPath(", "ReadAttributes(", "InspectPlace(", "RightsOfOthers(", "ReadPlace("})
    if (k <= config_read && failed.rfind(look, 0) == 0) return 1;
  return 0;
}

// Folders that must stay, named as the installation folder and the program
// group through links: the removal must still refuse them when a call on
// the way fails.
std::vector<ConfigLine> ProtectedFoldersThroughLinks(bool alternative) {
  return {{u"General", u"AppName", u"Vendor Tool"},
          {u"General", u"InstallDir", u"C:\\Apps\\DocumentsLink"},
          {u"General", u"ProgramGroupDir", kPrograms + u"\\Vendor Link"},
          {u"General", alternative ? u"AltMethod" : u"UninstallFull", u"1"},
          {u"Folders", u"0", u"C:\\Apps\\DocumentsLink"}};
}

struct FaultCase {
  const char* name;
  std::vector<ConfigLine> config;
  bool silent;
  bool elevated;  // its scripts in folders of their own
};

// Names the case in the test's name and its messages.
void PrintTo(const FaultCase& fault_case, std::ostream* out) { *out << fault_case.name; }

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {};

// The failing call and what went wrong, without the whole scenario, which
// the test names.
std::string Failure(uint64_t k, const std::string& failed, const RunOutcome& outcome) {
  std::string text = "call " + std::to_string(k) + " failed: " + failed + "\n";
  for (const std::string& violation : outcome.violations) text += "  " + violation + "\n";
  return text;
}

}  // namespace

TEST_P(FaultInjectionTest, EveryCallThatFailsLeavesTheMachineSound) {
  const PreparedScenario scenario(
      ScenarioWithEverything(GetParam().config, GetParam().silent, GetParam().elevated),
      /*calls_may_fail=*/true);
  std::unique_ptr<FaultyPlatform> platform;
  auto failing_at = [&platform](uint64_t k) {
    return [&platform, k](SimWindows& sim) -> Platform* {
      platform = std::make_unique<FaultyPlatform>(sim, k);
      return platform.get();
    };
  };

  const RunOutcome reference = scenario.Run(failing_at(0));
  ASSERT_EQ(reference.exit_code, 0u);
  ASSERT_TRUE(reference.violations.empty()) << Report(scenario.Get(), reference);
  const uint64_t calls = platform->Calls();
  const uint64_t config_read =
      platform->FirstCallOf("ReadPlace(" + TextToUtf8(kProgramFolder) + "\\Uninstall.ini)");
  const uint64_t config_found =
      platform->FirstCallOf("FileExists(" + TextToUtf8(kProgramFolder) + "\\Uninstall.ini)");
  ASSERT_GT(calls, 20u);
  std::cout << calls << " failable calls, each failing in a run of its own\n";

  for (uint64_t k = 1; k <= calls; ++k) {
    const RunOutcome outcome = scenario.Run(failing_at(k));
    const std::string failed = platform->Failed();
    EXPECT_EQ(outcome.exit_code, ExpectedExitCode(failed, k, config_read, config_found))
        << "call " << k << " failed: " << failed;
    EXPECT_TRUE(outcome.violations.empty()) << Failure(k, failed, outcome);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, FaultInjectionTest,
    ::testing::Values(FaultCase{"EveryKindSilent", EveryKindOfEntry(), true, false},
                      FaultCase{"EveryKindShownElevated", EveryKindOfEntry(), false, true},
                      FaultCase{"ProtectedFoldersThroughLinks", ProtectedFoldersThroughLinks(false), true,
                                false},
                      FaultCase{"ProtectedFolderThroughALinkByTheAlternativeMethod",
                                ProtectedFoldersThroughLinks(true), true, true}),
    [](const ::testing::TestParamInfo<FaultCase>& run) { return std::string(run.param.name); });
