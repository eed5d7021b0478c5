// The platform that only looks: every change it is asked for is refused and
// reaches nothing of the machine below it, while every question is answered
// by that machine. And the checker's look at an arranged installation, which
// tells what is there and changes nothing.
#include "system/read_only_platform.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/registry_snapshot.h"
#include "tests/sim_fixture.h"
#include "tools/uninstcheck/checker.h"
#include "tools/uninstcheck/no_machine.h"

namespace {

constexpr char16_t kApp[] = u"C:\\Program Files\\Tool";
constexpr char16_t kVendorKey[] = u"Software\\Vendor\\Tool";

// Everything of the simulated machine that a change could reach.
struct MachineState {
  std::vector<std::string> registry;
  std::vector<std::string> files;
  std::vector<Text> log;
  size_t boxes, starts, processes_running, font_loads, type_libraries;
  bool redirection_off, window_created;
  Text caption, current_folder;

  bool operator==(const MachineState&) const = default;
};

MachineState StateOf(SimWindows& sim, const std::vector<Text>& paths) {
  MachineState state{RegistrySnapshot(sim),
                     {},
                     sim.log,
                     sim.boxes.size(),
                     sim.starts.size(),
                     0,
                     sim.font_loads.size(),
                     sim.registered_type_libraries.size(),
                     sim.redirection_off,
                     sim.window.created,
                     sim.window.caption,
                     sim.current_folder};
  for (const Text& path : paths) {
    const SimFile* file = sim.GetFile(path);
    state.files.push_back(U8(path) + (file ? " " + file->bytes + (file->read_only ? " ro" : "") : "") +
                          (sim.HasFolder(path) ? " folder" : ""));
  }
  for (const SimProcess& process : sim.processes) state.processes_running += process.running ? 1 : 0;
  return state;
}

}  // namespace

class ReadOnlyPlatformTest : public SimTest {
 protected:
  ReadOnlyPlatformTest() {
    sim.AddFolder(kApp);
    sim.AddFile(Text(kApp) + u"\\tool.exe", "program");
    sim.AddFile(Text(kApp) + u"\\notes.txt", "notes", /*read_only=*/true);
    sim.AddFolder(Text(kApp) + u"\\empty");
    sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, kVendorKey, u"LastRun", Sz(u"today"));
    sim.SetValue(RegistryRoot::CurrentUser, SimView::Bits64, u"Environment", u"PATH",
                 Sz(u"C:\\Windows;C:\\App\\bin"));
    sim.StartProcess(Text(kApp) + u"\\tool.exe");
    paths = {kApp, Text(kApp) + u"\\tool.exe", Text(kApp) + u"\\notes.txt", Text(kApp) + u"\\empty"};
  }

  std::vector<Text> paths;
};

TEST_F(ReadOnlyPlatformTest, EveryChangeIsRefusedAndReachesNothing) {
  const MachineState before = StateOf(sim, paths);
  ReadOnlyPlatform looking(sim);
  const Text file = Text(kApp) + u"\\tool.exe";
  ProcessHandle process = 7;
  uint64_t cookie = 0;
  const RegistryKey key = looking.OpenRegistryKey(RegistryRoot::CurrentUser, kVendorKey, kKeyAllAccess);

  EXPECT_FALSE(looking.RemoveFile(file));
  EXPECT_FALSE(looking.WriteAttributes(Text(kApp) + u"\\notes.txt", kAttributeNormal));
  EXPECT_FALSE(looking.RemoveFolder(Text(kApp) + u"\\empty"));
  EXPECT_FALSE(looking.DeleteAtNextRestart(Text(kApp) + u"\\empty"));
  EXPECT_FALSE(looking.ShellStart(file, u"/x", kShowNormal, true, true, process));
  EXPECT_EQ(process, 0u);
  EXPECT_FALSE(looking.EndProcessById(sim.processes.front().id, 0));
  // A first stage's event stays unset, and no event is made.
  sim.named_events[u"Local\\Waiting"] = SimEvent{77, false};
  EXPECT_FALSE(looking.MakeNamedEvent(u"Local\\New"));
  EXPECT_FALSE(looking.SetNamedEvent(u"Local\\Waiting"));
  EXPECT_FALSE(looking.NamedEventIsSet(u"Local\\Waiting"));
  EXPECT_EQ(sim.named_events.size(), 1u);
  EXPECT_FALSE(sim.named_events[u"Local\\Waiting"].set);
  EXPECT_FALSE(looking.DisableFsRedirection(cookie));
  EXPECT_FALSE(looking.RevertFsRedirection(cookie));
  EXPECT_EQ(looking.ShowMessageBox(BoxOwner::None, u"Go?", u"T", mb::YesNo), 0);
  looking.SetApplicationTitle(u"T");
  looking.CreateMainWindow();
  looking.SetCaption(u"C");
  looking.PlaceWindow(1, 2);
  looking.HideMainWindow();
  bool shown = false;
  looking.RunMessageLoop(true, [&shown] { shown = true; });
  looking.CloseMainWindow();
  looking.SetProgress(50);
  looking.BroadcastFontChange();
  looking.BroadcastSettingChange(u"Environment", 10);
  looking.ShellOpen(u"https://example.invalid", u"", u"", kShowNormal);
  EXPECT_FALSE(looking.SetCurrentFolder(kApp));
  looking.NotifyAssociationsChanged();
  EXPECT_EQ(looking.LoadFontFile(file), 0);
  EXPECT_FALSE(looking.CreateProtectedFolder(Text(kApp) + u"\\new"));
  EXPECT_FALSE(looking.CreateNewFile(Text(kApp) + u"\\new.bat", "new"));
  EXPECT_FALSE(looking.CreateNewFolder(Text(kApp) + u"\\new folder"));
  EXPECT_FALSE(looking.EnforceRedirectionTrust());
  EXPECT_FALSE(looking.RequestRestart());
  EXPECT_FALSE(looking.EnableShutdownPrivilege());
  EXPECT_FALSE(looking.UnloadFontFile(file));
  EXPECT_FALSE(looking.UnregisterTypeLibrary(TypeLibraryIdentity{}));
  EXPECT_FALSE(looking.WriteWholeFile(file, "new"));
  EXPECT_FALSE(looking.ReplaceFileContent(file, file + u".tmp", "new"));
  EXPECT_EQ(looking.CreateRegistryKey(RegistryRoot::CurrentUser, u"Software\\New", kKeyAllAccess), 0u);
  EXPECT_FALSE(looking.RemoveRegistryKey(RegistryRoot::CurrentUser, kVendorKey, kKeyAllAccess));
  ASSERT_NE(key, 0u);
  EXPECT_FALSE(looking.WriteRegistryValue(key, u"LastRun", Sz(u"never")));
  EXPECT_FALSE(looking.RemoveRegistryValue(key, u"LastRun"));
  looking.CloseRegistryKey(key);
  bool asked_what_to_append = false;
  EXPECT_EQ(looking.AppendToFile(Text(kApp) + u"\\notes.txt", std::nullopt, 4,
                                 [&](const AppendTarget&) -> std::optional<std::string> {
                                   asked_what_to_append = true;
                                   return "more";
                                 }),
            AppendOutcome::Failed);
  EXPECT_FALSE(asked_what_to_append);

  EXPECT_FALSE(shown);
  // Each call noted, by name, in order.
  std::vector<Text> names;
  for (const Text& refused : looking.refused) names.push_back(refused.substr(0, refused.find(u' ')));
  EXPECT_EQ(names, (std::vector<Text>{u"RemoveFile",
                                      u"WriteAttributes",
                                      u"RemoveFolder",
                                      u"DeleteAtNextRestart",
                                      u"ShellStart",
                                      u"EndProcessById",
                                      u"MakeNamedEvent",
                                      u"SetNamedEvent",
                                      u"DisableFsRedirection",
                                      u"RevertFsRedirection",
                                      u"ShowMessageBox",
                                      u"SetApplicationTitle",
                                      u"CreateMainWindow",
                                      u"SetCaption",
                                      u"PlaceWindow",
                                      u"HideMainWindow",
                                      u"RunMessageLoop",
                                      u"CloseMainWindow",
                                      u"SetProgress",
                                      u"BroadcastFontChange",
                                      u"BroadcastSettingChange",
                                      u"ShellOpen",
                                      u"SetCurrentFolder",
                                      u"NotifyAssociationsChanged",
                                      u"LoadFontFile",
                                      u"CreateProtectedFolder",
                                      u"CreateNewFile",
                                      u"CreateNewFolder",
                                      u"EnforceRedirectionTrust",
                                      u"RequestRestart",
                                      u"EnableShutdownPrivilege",
                                      u"UnloadFontFile",
                                      u"UnregisterTypeLibrary",
                                      u"WriteWholeFile",
                                      u"ReplaceFileContent",
                                      u"CreateRegistryKey",
                                      u"RemoveRegistryKey",
                                      u"WriteRegistryValue",
                                      u"RemoveRegistryValue",
                                      u"AppendToFile"}));
  // The key was opened for reading only, whatever was asked for.
  EXPECT_EQ(sim.registry_accesses.back(), kKeyReadRights);
  EXPECT_EQ(sim.open_registry_keys, 0);
  EXPECT_TRUE(StateOf(sim, paths) == before);
}

TEST_F(ReadOnlyPlatformTest, QuestionsAreAnsweredByTheMachine) {
  ReadOnlyPlatform looking(sim);
  EXPECT_TRUE(looking.FileExists(Text(kApp) + u"\\tool.exe"));
  EXPECT_TRUE(looking.FolderExists(Text(kApp) + u"\\empty"));
  EXPECT_EQ(looking.ReadWholeFile(Text(kApp) + u"\\notes.txt"), "notes");
  ASSERT_TRUE(looking.FileIdentityOf(Text(kApp) + u"\\notes.txt"));
  EXPECT_EQ(looking.FileIdentityOf(Text(kApp) + u"\\notes.txt"),
            sim.FileIdentityOf(Text(kApp) + u"\\notes.txt"));
  EXPECT_EQ(looking.ReadAttributes(Text(kApp) + u"\\notes.txt").value_or(0) & kAttributeReadOnly,
            kAttributeReadOnly);
  ASSERT_TRUE(looking.ListProcesses());
  EXPECT_EQ(looking.ListProcesses()->size(), sim.ListProcesses()->size());
  EXPECT_EQ(looking.AnsiCodePage(), sim.code_page);
  EXPECT_TRUE(looking.refused.empty());
}

TEST_F(ReadOnlyPlatformTest, TheCheckerTellsWhatTheMachineHasAndChangesNothing) {
  sim.AddFile(u"C:\\Setup\\Uninstall.ini",
              "[General]\nAppName=Tool\nInstallDir=C:\\Program Files\\Tool\nMainExe=C:\\Program "
              "Files\\Tool\\tool.exe\n"
              "CloseMainExe=1\nUninstallFull=1\n"
              "[Environment]\n0=UUPATH*?C:\\App\\bin\n1=UUPATH*?C:\\Other\n"
              "[Files]\n0=C:\\Program Files\\Tool\\tool.exe\n1=C:\\Program Files\\Tool\\gone.txt\n"
              "[RegistryValues]\n0=DHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?LastRun\n"
              "1=DHKEY_CURRENT_USER\\Software\\Vendor\\Tool*?Other\n"
              "[RegistryKeys]\n0=DHKEY_CURRENT_USER\\Software\\Vendor\\Tool\n1=DHKEY_CURRENT_"
              "USER\\Software\\Vendor\\X\n"
              "[Folders]\n0=C:\\Program Files\\Tool\\empty\n");
  const MachineState before = StateOf(sim, paths);
  ReadOnlyPlatform looking(sim);
  SetPlatform(&looking);
  CheckOptions options;
  options.here = true;
  const Report report = CheckConfiguration(u"C:\\Setup\\Uninstall.ini", options);
  SetPlatform(&sim);

  std::map<Text, std::vector<Text>> here;
  for (const Phase& phase : report.phases)
    for (const EntryReport& entry : phase.entries) here[phase.name].push_back(entry.here);
  EXPECT_EQ(here[u"Files"], (std::vector<Text>{u"the file exists", u"no such file"}));
  EXPECT_EQ(here[u"Registry values"],
            (std::vector<Text>{u"the value exists", u"the key exists, the value does not"}));
  EXPECT_EQ(here[u"Registry keys"], (std::vector<Text>{u"the key exists", u"no such key"}));
  EXPECT_EQ(here[u"Folders"], (std::vector<Text>{u"the folder exists and is empty"}));
  EXPECT_EQ(here[u"Environment"],
            (std::vector<Text>{u"the variable holds \"C:\\Windows;C:\\App\\bin\"; the item is not in it",
                               u"the variable holds \"C:\\Windows;C:\\App\\bin\"; the item is in it"}));
  bool running_told = false;
  for (const Phase& phase : report.phases)
    for (const Text& step : phase.steps)
      running_told = running_told || Contains(step, u"a program of that file name runs");
  EXPECT_TRUE(running_told);

  EXPECT_TRUE(looking.refused.empty());
  EXPECT_TRUE(StateOf(sim, paths) == before);
}

// The checker settles the installation folder by the program's rule: on
// this machine a missing InstallDir falls back to the program's own folder,
// beside its configuration; without a look, the folder stays as written.
TEST_F(ReadOnlyPlatformTest, TheInstallationFolderIsSettledAsTheProgramSettlesIt) {
  sim.AddFolder(u"C:\\Setup");
  ReadOnlyPlatform looking(sim);
  NoMachine nothing;
  struct Case {
    bool here;
    const char* folder;       // the entry of [Folders]
    bool listed;              // read as the installation folder
    const char16_t* settled;  // the run settings' words on this machine; nullptr: none
  } cases[] = {
      {true, "C:\\Setup", true, u"on this machine: \"C:\\Setup\""},
      {true, "C:\\Missing", false, u"on this machine: \"C:\\Setup\""},
      {false, "C:\\Setup", false, nullptr},
      {false, "C:\\Missing", true, nullptr},
  };
  for (const Case& c : cases) {
    sim.AddFile(
        u"C:\\Setup\\Uninstall.ini",
        std::string("[General]\nAppName=Tool\nInstallDir=C:\\Missing\n[Folders]\n0=") + c.folder + "\n");
    CheckOptions options;
    options.here = c.here;
    if (c.here)
      SetPlatform(&looking);
    else
      options.machine = &nothing;
    const Report report = CheckConfiguration(u"C:\\Setup\\Uninstall.ini", options);
    SetPlatform(&sim);
    const std::string name = std::string(c.here ? "here, " : "no look, ") + c.folder;
    bool listed = false;
    for (const Finding& finding : report.findings)
      listed = listed || finding.reason.code == FindingCode::InstallDirListed;
    EXPECT_EQ(listed, c.listed) << name;
    std::vector<Text> settled;
    for (const Phase& phase : report.phases)
      if (phase.name == u"Run settings")
        for (const Text& step : phase.steps)
          if (StartsWith(step, u"on this machine")) settled.push_back(step);
    EXPECT_EQ(settled, c.settled ? std::vector<Text>{c.settled} : std::vector<Text>{}) << name;
  }
  EXPECT_TRUE(looking.refused.empty());
}

// On this machine the user's documents lie elsewhere than by default: the
// program's own protection routine, asked through the looking platform,
// refuses them as a tree, and a folder beside them is fine, however long.
TEST_F(ReadOnlyPlatformTest, TheMachinesKnownFoldersAreRefusedAsATree) {
  sim.shell_folders[0x05] = u"D:\\Data\\Anna\\Docs";
  sim.AddFolder(u"D:\\Data\\Anna\\Docs");
  const std::string long_folder =
      "D:\\Data\\Tool\\" + std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(80, 'c');
  sim.AddFolder(u"\\\\?\\" + Utf8ToText(long_folder));
  struct Case {
    std::string install_dir;
    const char* code;  // nullptr: no finding
  } cases[] = {{"D:\\Data\\Anna\\Docs", "tree-refused"},
               {"D:\\Data\\Anna", "tree-refused"},
               {"D:\\Data\\Anna\\Docs\\Tool", nullptr},
               {"D:\\Data\\Tool", nullptr},
               {long_folder, nullptr}};
  ReadOnlyPlatform looking(sim);
  for (const Case& c : cases) {
    sim.AddFile(u"C:\\Setup\\Uninstall.ini",
                "[General]\nAppName=Tool\nUninstallFull=1\nInstallDir=" + c.install_dir + "\n");
    SetPlatform(&looking);
    CheckOptions options;
    options.here = true;
    const Report report = CheckConfiguration(u"C:\\Setup\\Uninstall.ini", options);
    SetPlatform(&sim);
    std::vector<std::string> codes;
    for (const Finding& finding : report.findings) codes.emplace_back(KindOf(finding.reason.code).name);
    EXPECT_EQ(codes, c.code ? std::vector<std::string>{c.code} : std::vector<std::string>{}) << c.install_dir;
  }
  EXPECT_TRUE(looking.refused.empty());
}

// What an elevated run would refuse on this machine: a configuration others
// could change is an error, entries through a link another user could have
// made, a server file others could change or that is another user's link to
// a file, and the program the settings command starts through such a link
// are warnings.
TEST_F(ReadOnlyPlatformTest, TheCheckerTellsWhatAnElevatedRunWouldRefuseHere) {
  sim.AddFile(u"C:\\Others\\data\\victim.txt", "theirs");
  sim.AddFile(u"C:\\Others\\data\\purge.exe", "MZ");
  sim.AddFile(u"C:\\Others\\data\\com.dll", "MZ");
  sim.AddFolderLink(u"C:\\Setup\\data", u"C:\\Others\\data", SimSid::OtherUser());
  sim.AddFileLink(u"C:\\Setup\\com.dll", u"C:\\Others\\data\\com.dll", SimSid::OtherUser());
  sim.AddFile(u"C:\\Setup\\server.dll", "MZ");
  sim.SetSecurity(u"C:\\Setup\\server.dll", {SimSid::Administrators(), {{SimSid::Users(), kRightWriteData}}});
  sim.AddFile(
      u"C:\\Setup\\Uninstall.ini",
      "[General]\nAppName=Tool\nUninstallSettingsCommand=\"C:\\Setup\\data\\purge.exe\" /all\n[Files]\n0=C:"
      "\\Setup\\data\\victim.txt\n[ActiveX]\n0=C:\\Setup\\server.dll\n1=C:\\Setup\\com.dll\n[Messages]\n7="
      "Remove "
      "the settings?\n");
  sim.SetSecurity(u"C:\\Setup", {SimSid::Administrators(), {{SimSid::AuthenticatedUsers(), 0x1301BF}}});
  ReadOnlyPlatform looking(sim);
  SetPlatform(&looking);
  CheckOptions options;
  options.here = true;
  const Report report = CheckConfiguration(u"C:\\Setup\\Uninstall.ini", options);
  SetPlatform(&sim);
  std::vector<std::string> found;
  for (const Finding& finding : report.findings)
    found.push_back(std::string(KindOf(finding.reason.code).name) + " " + U8(finding.reason.specifics.at(0)));
  EXPECT_EQ(found, (std::vector<std::string>{"config-changeable-by-others C:\\Setup",
                                             "untrusted-link C:\\Setup\\data",  // the settings command
                                             "untrusted-link C:\\Setup\\data",  // the listed file
                                             "changeable-by-others C:\\Setup\\server.dll",
                                             "untrusted-link C:\\Setup\\com.dll"}));
  EXPECT_TRUE(looking.refused.empty());
}

// Listed in [Folders], an installation folder that is a link another user
// could have made is no folder for the script to remove: the checker reads
// it as the elevated run takes it, a link that goes as a link.
TEST_F(ReadOnlyPlatformTest, TheCheckerReadsAListedInstallationFolderThatIsAUsersLinkAsTheRunTakesIt) {
  sim.AddFolder(u"C:\\Others\\empty");
  sim.AddFolderLink(u"C:\\Setup\\app", u"C:\\Others\\empty", SimSid::OtherUser());
  sim.AddFile(u"C:\\Setup\\Uninstall.ini",
              "[General]\nAppName=Tool\nInstallDir=C:\\Setup\\app\n[Folders]\n0=C:\\Setup\\app\n");
  ReadOnlyPlatform looking(sim);
  SetPlatform(&looking);
  CheckOptions options;
  options.here = true;
  const Report report = CheckConfiguration(u"C:\\Setup\\Uninstall.ini", options);
  SetPlatform(&sim);
  std::vector<Text> readings;
  for (const Phase& phase : report.phases)
    if (phase.section == u"Folders")
      for (const EntryReport& entry : phase.entries) readings.push_back(entry.reading);
  EXPECT_EQ(readings,
            std::vector<Text>{u"remove the link \"C:\\Setup\\app\" as a link: an elevated run leaves no "
                              u"script an installation folder that is a link another user could have made"});
  EXPECT_TRUE(report.findings.empty()) << U8(report.findings.at(0).reason.Words());
}

// A registration tool reached through a link another user could have made:
// an elevated run passes over each assembly with the link as the reason and
// starts nothing, and the checker says so, once, at the key that names the
// tool.
TEST_F(ReadOnlyPlatformTest, TheCheckerTellsOfARegistrationToolTheRunPassesOver) {
  sim.AddFile(u"C:\\Others\\tools\\RegAsm.exe", "MZ");
  sim.AddFolderLink(u"C:\\Setup\\tools", u"C:\\Others\\tools", SimSid::OtherUser());
  sim.AddFile(Text(kApp) + u"\\tool.dll", "MZ");
  sim.AddFile(sim.module_path, "MZ");
  const Text config = ChangeExtension(sim.module_path, u".ini");
  sim.AddFile(config,
              "[General]\nAppName=Tool\nRegAsmExe=C:\\Setup\\tools\\RegAsm.exe\n[.NET-Assembly]\n"
              "0=C:\\Program Files\\Tool\\tool.dll\n");
  ReadOnlyPlatform looking(sim);
  SetPlatform(&looking);
  CheckOptions options;
  options.here = true;
  const Report report = CheckConfiguration(config, options);
  SetPlatform(&sim);
  std::vector<std::string> found;
  for (const Finding& finding : report.findings)
    found.push_back(std::to_string(finding.line) + " " + U8(finding.reason.Words()) + " [" +
                    std::string(KindOf(finding.reason.code).name) + "]");
  const std::string why =
      "passed over: reaches through a link that another user could have made: "
      "\"C:\\Setup\\tools\"";
  ASSERT_EQ(found, std::vector<std::string>{"3 " + why.substr(13) + " [untrusted-link]"});
  EXPECT_TRUE(looking.refused.empty());

  sim.token.elevated = true;
  sim.AddFolder(u"C:\\Logs");
  ASSERT_EQ(sim.RunProgram({u"/T", u"/S", u"/LOG=C:\\Logs\\run.log"}), 0u);
  for (const SimStart& start : sim.starts)
    EXPECT_FALSE(EndsWith(start.file, u"RegAsm.exe")) << U8(start.file);
  const SimFile* log = sim.GetFile(u"C:\\Logs\\run.log");
  ASSERT_TRUE(log);
  EXPECT_NE(
      log->bytes.find("unregister assembly\tC:\\Program Files\\Tool\\tool.dll\t" + why + " [untrusted-link]"),
      std::string::npos)
      << log->bytes;
}

// The program's own view (view codes D without x64=1, and 3) is the view of
// the build: the checker that looks at this machine says which build
// answers, and looks where it says; the run of the same build acts there.
// Without a look the words are the release's, a 32-bit program.
TEST_F(ReadOnlyPlatformTest, TheOwnViewIsTheLookingBuildsAndTheWordsSaySo) {
  struct Case {
    const char* name;
    bool windows_64bit;
    bool process_64bit;
    const char* own_view;  // the words after "in the program's own view"
    const char* here;      // of the key, which only the 64-bit view holds
  } cases[] = {
      {"64-bit build", true, true,
       ", here the 64-bit one: this is the 64-bit build (the 32-bit release uses the 32-bit view)",
       "the key exists"},
      {"32-bit build on 64-bit Windows", true, false,
       ", here the 32-bit one: this is the 32-bit build on 64-bit Windows", "no such key"},
      {"32-bit Windows", false, false, ", here the only one: this is the 32-bit build on 32-bit Windows",
       "the key exists"},
  };
  const Text key = u"HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim = SimWindows();
    ResetRunState();
    SetPlatform(&sim);
    sim.is_64bit_windows = c.windows_64bit;
    sim.process_is_64bit = c.process_64bit;
    sim.SetValue(RegistryRoot::LocalMachine, SimView::Bits64, kVendorKey, u"Bits", Sz(u"64"));
    sim.AddFile(sim.module_path, "MZ");
    const Text config = ChangeExtension(sim.module_path, u".ini");
    sim.AddFile(config, "[General]\nAppName=Tool\n[RegistryKeys]\n0=D" + U8(key) + "\n1=3" + U8(key) +
                            "\n2=6" + U8(key) + "\n");
    for (bool here : {false, true}) {
      ReadOnlyPlatform looking(sim);
      SetPlatform(&looking);
      CheckOptions options;
      options.here = here;
      const Report report = CheckConfiguration(config, options);
      SetPlatform(&sim);
      std::vector<Text> readings, found;
      for (const Phase& phase : report.phases)
        if (phase.section == u"RegistryKeys")
          for (const EntryReport& entry : phase.entries) {
            readings.push_back(entry.reading);
            found.push_back(entry.here);
          }
      const Text own = u"in the program's own view" +
                       (here ? Utf8ToText(c.own_view) : Text(u" (the 32-bit one on 64-bit Windows)"));
      const Text all = u" with all its subkeys and values";
      // Walked upwards: D, 3, 6. A 32-bit Windows has one view, which 6 asks
      // for as well.
      const Text sixty_four = here && !c.windows_64bit
                                  ? Text(u"in the only view this 32-bit Windows has (it has no 64-bit one)")
                                  : Text(u"in the 64-bit view");
      EXPECT_EQ(readings, (std::vector<Text>{u"delete key " + key + u" " + own + all,
                                             u"delete key " + key + u" " + own + all,
                                             u"delete key " + key + u" " + sixty_four + all}));
      if (here) {
        EXPECT_EQ(found, (std::vector<Text>{Utf8ToText(c.here), Utf8ToText(c.here), u"the key exists"}));
      }
    }
    // The run of that build, with the two entries of its own view, finds the
    // key where the checker did.
    sim.AddFile(config, "[General]\nAppName=Tool\n[RegistryKeys]\n0=D" + U8(key) + "\n1=3" + U8(key) + "\n");
    ASSERT_EQ(sim.RunProgram({u"/T", u"/S"}), 0u);
    EXPECT_EQ(sim.HasKey(RegistryRoot::LocalMachine, SimView::Bits64, kVendorKey),
              std::string(c.here) == "no such key");
  }
  SetPlatform(&sim);
}
