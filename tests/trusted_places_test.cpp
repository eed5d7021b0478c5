// An elevated run acts only through places other users cannot change: links
// another user could have made are never followed, a place swapped between
// the check and the act is left alone, a configuration others could change
// stops the run, and what others could change is neither loaded nor started
// nor left to a later script. A run with the user's rights acts as before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/faulty_platform.h"
#include "tests/sim_fixture.h"

namespace {

const Text kTool = u"C:\\Program Files\\Tool";
const Text kLogFile = u"C:\\Logs\\run.log";
// What the links lead to: the files of another user, or of Windows.
const Text kOthers = u"C:\\Others\\data";
const Text kVictim = kOthers + u"\\victim.txt";
const Text kLink = kTool + u"\\data";
const std::string kIni = "[Tools]\r\nDemo=1\r\nKeep=2\r\n";

constexpr uint32_t kModify = 0x1301BF;  // as Authenticated Users hold on a folder made in C:\ .

enum class Owner { Trusted, Untrusted, None };

}  // namespace

class TrustedPlacesTest : public SimTest {
 protected:
  TrustedPlacesTest() {
    sim.token.elevated = true;
    sim.module_path = kTool + u"\\Uninstall.exe";
    sim.AddFile(sim.module_path, "MZ");
    sim.AddFile(kVictim, "another user's work");
    sim.AddFile(kOthers + u"\\tool.dll", "MZ");
    sim.AddFile(kOthers + u"\\shared.ini", kIni);
    sim.AddFolder(u"C:\\Logs");
  }

  void LinkData(Owner owner) {
    if (owner == Owner::None) return;
    sim.AddFolderLink(kLink, kOthers,
                      owner == Owner::Trusted ? SimSid::Administrators() : SimSid::OtherUser());
  }

  uint32_t Run(const std::string& config, bool silent = true) {
    WriteConfig("[General]\nAppName=Tool\nAppVersion=2.0\n" + config);
    std::vector<Text> args = {u"/T", u"/LOG=" + kLogFile};
    if (silent) args.push_back(u"/S");
    return sim.RunProgram(args);
  }

  // The result of the log line of `action` on `target`; empty when none.
  std::string Logged(const std::string& action, const Text& target) const {
    const SimFile* log = sim.GetFile(kLogFile);
    if (!log) return "(no log)";
    for (const std::string& line : Split(log->bytes, "\r\n")) {
      const std::vector<std::string> fields = Split(line, "\t");
      if (fields.size() == 7 && fields[4] == action && fields[5] == U8(target)) return fields[6];
    }
    return "";
  }

  // The self-removal script the run started, as cmd is given it.
  Text StartedScript() const {
    if (sim.starts.empty()) return Text();
    const SimStart& start = sim.starts.back();
    const size_t begin = start.parameters.find(u'"') + 1;
    return start.parameters.substr(begin, start.parameters.find(u'"', begin) - begin);
  }

  // Runs the self-removal script as cmd would once the program has ended.
  void RunStartedScript() {
    ASSERT_FALSE(sim.starts.empty());
    ASSERT_TRUE(sim.RunBatchFile(StartedScript(), sim.starts.back().folder))
        << U8(sim.starts.back().parameters);
  }

  bool Started(const Text& file) const {
    for (const SimStart& start : sim.starts)
      if (Contains(start.file, file) || Contains(start.parameters, file)) return true;
    return false;
  }
};

// Every kind of entry through a folder that is a link: followed when an
// administrator made it, never when another user could have.
TEST_F(TrustedPlacesTest, EveryKindOfEntryGoesOnlyThroughTrustedLinks) {
  const std::string untrusted = "passed over: reaches through a link that another user could have made: \"" +
                                U8(kLink) + "\" [untrusted-link]";
  struct Case {
    const char* name;
    std::string config;
    std::string action;
    Text target;
    std::function<bool()> acted;  // on what lies behind the link
  } cases[] = {
      {"Files", "[Files]\n0=" + U8(kLink) + "\\victim.txt\n", "delete file", kLink + u"\\victim.txt",
       [this] { return !sim.HasFile(kVictim); }},
      {"INIValues", "[INIValues]\n0=" + U8(kLink) + "\\shared.ini*?Tools*?Demo\n", "delete INI value",
       kLink + u"\\shared.ini, [Tools] Demo",
       [this] { return sim.GetFile(kOthers + u"\\shared.ini")->bytes != kIni; }},
      {"ActiveX", "[ActiveX]\n0=" + U8(kLink) + "\\tool.dll\n", "unregister ActiveX server",
       kLink + u"\\tool.dll", [this] { return Started(u"tool.dll"); }},
      {"command", "[ExecBeforeUninstall]\n0=" + U8(kLink) + "\\tool.dll*?/quiet*?HIDE*?YES*?NO\n", "run",
       kLink + u"\\tool.dll /quiet", [this] { return Started(u"tool.dll"); }},
  };
  for (const Case& c : cases) {
    for (const Owner owner : {Owner::Trusted, Owner::Untrusted}) {
      SCOPED_TRACE(std::string(c.name) + (owner == Owner::Trusted ? ", trusted" : ", untrusted"));
      sim.AddFile(kVictim, "another user's work");
      sim.AddFile(kOthers + u"\\shared.ini", kIni);
      sim.starts.clear();
      sim.RemoveFolder(kLink);
      LinkData(owner);
      sim.RemoveFile(kLogFile);
      EXPECT_EQ(Run(c.config), 0u);
      EXPECT_EQ(c.acted(), owner == Owner::Trusted);
      const std::string logged = Logged(c.action, c.target);
      if (owner == Owner::Untrusted)
        EXPECT_EQ(logged, untrusted);
      else
        EXPECT_NE(logged.rfind("passed over", 0), 0u) << logged;
    }
  }
}

// A link anywhere on the way counts, however deep below it the entry lies;
// one at the end of a folder entry goes as a link; a reparse point that is
// no link is an ordinary folder.
TEST_F(TrustedPlacesTest, WhereOnTheWayTheLinkStands) {
  sim.AddFile(kOthers + u"\\sub\\deep.txt", "deep");
  LinkData(Owner::Untrusted);
  sim.AddFile(kTool + u"\\cloud\\synced.txt", "synced");
  sim.MarkReparsePointNoLink(kTool + u"\\cloud");
  EXPECT_EQ(Run("[Files]\n0=" + U8(kLink) + "\\sub\\deep.txt\n1=" + U8(kTool) +
                "\\cloud\\synced.txt\n[Folders]\n0=" + U8(kLink) + "\n"),
            0u);
  EXPECT_TRUE(sim.HasFile(kOthers + u"\\sub\\deep.txt"));
  EXPECT_FALSE(sim.HasFile(kTool + u"\\cloud\\synced.txt"));
  // The link went as a link; what it led to stays.
  EXPECT_FALSE(sim.HasFolder(kLink));
  EXPECT_TRUE(sim.HasFile(kVictim));
  EXPECT_EQ(Logged("remove folder", kLink), "done");
}

// An installation folder that is a link another user could have made loses
// the link only, under the full removal and the alternative method alike;
// one reached through such a link is left whole.
TEST_F(TrustedPlacesTest, TheInstallationFolderAsALink) {
  for (const char* method : {"UninstallFull=1\n", "AltMethod=1\n"}) {
    SCOPED_TRACE(method);
    sim.AddFile(sim.module_path, "MZ");
    sim.AddFile(kVictim, "another user's work");
    sim.starts.clear();
    sim.RemoveFolder(kLink);
    LinkData(Owner::Untrusted);
    sim.RemoveFile(kLogFile);
    EXPECT_EQ(Run("InstallDir=" + U8(kLink) + "\n" + method), 0u);
    EXPECT_TRUE(sim.HasFile(kVictim));
    EXPECT_TRUE(sim.HasFolder(kOthers));
    EXPECT_FALSE(sim.HasFolder(kLink));
    EXPECT_EQ(Logged("remove link", kLink), "done");
    // Nor does the script the system runs once the program has ended.
    RunStartedScript();
    EXPECT_TRUE(sim.HasFile(kVictim));
  }
  sim.AddFile(sim.module_path, "MZ");
  sim.AddFile(kOthers + u"\\app\\app.exe", "MZ");
  LinkData(Owner::Untrusted);
  EXPECT_EQ(Run("InstallDir=" + U8(kLink) + "\\app\nUninstallFull=1\n"), 0u);
  EXPECT_TRUE(sim.HasFile(kOthers + u"\\app\\app.exe"));
}

// Listed in [Folders] or not, an installation folder that is a link another
// user could have made gets no line in the self-removal script, whose cmd
// may follow the link (Wine's removes the empty folder behind it): one that
// is such a link goes as a link during the run, as a listed link does, and
// one reached through such a link stays whole. What it leads to stays, empty
// or not.
TEST_F(TrustedPlacesTest, TheInstallationFolderAsALinkIsLeftToNoScript) {
  const Text empty = u"C:\\Others\\empty";
  struct Case {
    const char* settings;  // after InstallDir; "<dir>" stands for it
    Text install_dir;
    const char* removal;  // the log line that removes the link, or passes it over
    std::string result;
  } cases[] = {
      {"[Folders]\n0=<dir>\n", kLink, "remove folder", "done"},
      {"UninstallFull=1\n[Folders]\n0=<dir>\n", kLink, "remove folder", "done"},
      {"UninstallFull=1\n", kLink, "remove link", "done"},
      {"[Folders]\n0=<dir>\n", kLink + u"\\app", "remove folder",
       "passed over: reaches through a link that another user could have made: \"" + U8(kLink) +
           "\" [untrusted-link]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings + U8(c.install_dir));
    sim.AddFile(sim.module_path, "MZ");
    sim.AddFolder(empty + u"\\app");
    sim.starts.clear();
    sim.RemoveFolder(kLink);
    sim.AddFolderLink(kLink, empty, SimSid::OtherUser());
    sim.RemoveFile(kLogFile);
    std::string settings = c.settings;
    if (const size_t at = settings.find("<dir>"); at != std::string::npos)
      settings.replace(at, 5, U8(c.install_dir));
    EXPECT_EQ(Run("InstallDir=" + U8(c.install_dir) + "\n" + settings), 0u);
    EXPECT_EQ(Logged(c.removal, c.install_dir), c.result);
    EXPECT_EQ(Logged("remove folder", c.install_dir).rfind("left to the script", 0), std::string::npos);
    const SimFile* script = sim.GetFile(StartedScript());
    ASSERT_TRUE(script);
    EXPECT_EQ(script->bytes.find(U8(kLink)), std::string::npos) << script->bytes;
    RunStartedScript();
    EXPECT_TRUE(sim.HasFolder(empty + u"\\app"));
  }
}

// A folder swapped for a link between the check and the act, where others
// may delete in the folder above it (so that they can swap it): the act
// finds its object elsewhere and leaves it.
TEST_F(TrustedPlacesTest, ASwapBetweenCheckAndActNeverReachesTheTarget) {
  const Text shared = u"C:\\Shared";
  const Text data = shared + u"\\data";
  sim.AddFolder(shared);
  sim.SetSecurity(shared, {SimSid::Administrators(), {{SimSid::Users(), kRightDeleteChild}}});
  struct Case {
    const char* name;
    std::string config;
    std::string action;
    Text target;
  } cases[] = {
      {"file", "[Files]\n0=" + U8(data) + "\\victim.txt\n", "delete file", data + u"\\victim.txt"},
      {"INI value", "[INIValues]\n0=" + U8(data) + "\\shared.ini*?Tools*?Demo\n", "delete INI value",
       data + u"\\shared.ini, [Tools] Demo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.RemoveFolder(data);
    sim.AddFile(data + u"\\victim.txt", "ours");
    sim.AddFile(data + u"\\shared.ini", kIni);
    sim.RemoveFile(kLogFile);
    bool swapped = false;
    sim.when_opened_for_change = [&] {
      // Once the configuration has been read: the first act on the entry.
      if (swapped || !sim.GetFile(kLogFile)) return;
      swapped = true;
      sim.AddFolderLink(data, kOthers, SimSid::OtherUser());
    };
    EXPECT_EQ(Run(c.config), 0u);
    sim.when_opened_for_change = nullptr;
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(sim.HasFile(kVictim));
    EXPECT_EQ(sim.GetFile(kOthers + u"\\shared.ini")->bytes, kIni);
    const Text entry = c.target.substr(0, c.target.find(u','));
    EXPECT_EQ(Logged(c.action, c.target),
              "passed over: \"" + U8(entry) +
                  "\" no longer lay where its path leads through trusted links when it "
                  "was opened: something was swapped meanwhile [moved-meanwhile]");
    sim.RemoveFolder(data);
  }
}

// The same swap inside a tree the full removal deletes: the folder that was
// listed is a link to another user's folder by the time its file is opened.
TEST_F(TrustedPlacesTest, ASwapInsideTheTreeKeepsTheTarget) {
  const Text app = u"C:\\Shared\\App";
  sim.AddFile(app + u"\\sub\\victim.txt", "ours");
  sim.SetSecurity(u"C:\\Shared", {SimSid::Administrators(), {{SimSid::Users(), kRightDeleteChild}}});
  bool swapped = false;
  sim.when_opened_for_change = [&] {
    if (swapped || !sim.GetFile(kLogFile)) return;
    swapped = true;
    sim.AddFolderLink(app + u"\\sub", kOthers, SimSid::OtherUser());
  };
  EXPECT_EQ(Run("InstallDir=" + U8(app) + "\nUninstallFull=1\n"), 0u);
  sim.when_opened_for_change = nullptr;
  EXPECT_TRUE(swapped);
  EXPECT_TRUE(sim.HasFile(kVictim));
  // The script removes no tree that held such a link.
  RunStartedScript();
  EXPECT_TRUE(sim.HasFile(kVictim));
}

// Who may change the configuration, the program or their folder.
TEST_F(TrustedPlacesTest, AConfigurationOthersCouldChangeStopsTheRun) {
  struct Case {
    const char* name;
    Text path;
    SimSecurity security;
    bool stops;
  } cases[] = {
      {"Users may write the configuration",
       kTool + u"\\Uninstall.ini",
       {SimSid::Administrators(), {{SimSid::Users(), kRightWriteData}}},
       true},
      {"Users may delete in the folder",
       kTool,
       {SimSid::Administrators(), {{SimSid::Users(), kRightDeleteChild}}},
       true},
      {"Authenticated Users modify, as on a folder made in C:\\",
       kTool,
       {SimSid::Administrators(), {{SimSid::AuthenticatedUsers(), kModify}}},
       true},
      {"another user owns the program", kTool + u"\\Uninstall.exe", {SimSid::OtherUser(), {}}, true},
      {"Users may delete in Program Files",
       u"C:\\Program Files",
       {SimSid::Administrators(), {{SimSid::Users(), kRightDeleteChild}}},
       true},
      {"Users may add files and folders, as in ProgramData",
       kTool,
       {SimSid::Administrators(), {{SimSid::Users(), kRightWriteData | kRightAppendData}}},
       false},
      {"the running user may change everything",
       kTool + u"\\Uninstall.ini",
       {SimSid::User(), {{SimSid::User(), 0x1F01FF}}},
       false},
      {"SYSTEM and Administrators only",
       kTool,
       {SimSid::System(), {{SimSid::Administrators(), 0x1F01FF}, {SimSid::System(), 0x1F01FF}}},
       false},
  };
  for (const Case& c : cases) {
    for (const bool elevated : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (elevated ? ", elevated" : ", user"));
      sim.token.elevated = elevated;
      sim.AddFile(kTool + u"\\readme.txt", "listed");
      sim.boxes.clear();
      sim.RemoveFile(kLogFile);
      WriteConfig("[General]\nAppName=Tool\n[Files]\n0=" + U8(kTool) + "\\readme.txt\n");
      sim.SetSecurity(c.path, c.security);
      const uint32_t code = sim.RunProgram({u"/T", u"/LOG=" + kLogFile});
      sim.SetSecurity(c.path, SimSecurity{});
      const bool stopped = c.stops && elevated;
      EXPECT_EQ(code, stopped ? 1u : 0u);
      EXPECT_EQ(sim.HasFile(kTool + u"\\readme.txt"), stopped);
      if (stopped) {
        ASSERT_EQ(sim.boxes.size(), 1u);
        EXPECT_TRUE(
            Contains(sim.boxes[0].text, u"users other than administrators can change \"" + c.path + u"\""))
            << U8(sim.boxes[0].text);
        EXPECT_NE(
            Logged("read configuration", kTool + u"\\Uninstall.ini").find("[config-changeable-by-others]"),
            std::string::npos);
      }
    }
  }
}

// A program folder that is itself a link another user could have made.
TEST_F(TrustedPlacesTest, AProgramReachedThroughAnUntrustedLinkStopsTheRun) {
  sim.AddFile(kOthers + u"\\Uninstall.exe", "MZ");
  sim.AddFile(kOthers + u"\\Uninstall.ini", "[General]\nAppName=Tool\n");
  LinkData(Owner::Untrusted);
  sim.module_path = kLink + u"\\Uninstall.exe";
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 1u);
}

// Component files and tools that others could change are not loaded.
TEST_F(TrustedPlacesTest, FilesOthersCouldChangeAreNeitherLoadedNorStarted) {
  sim.AddFile(kTool + u"\\server.dll", "MZ");
  sim.AddFile(kTool + u"\\font.ttf", "font");
  sim.SetSecurity(kTool + u"\\server.dll", {SimSid::Administrators(), {{SimSid::Users(), kRightWriteData}}});
  EXPECT_EQ(Run("[ActiveX]\n0=" + U8(kTool) + "\\server.dll\n[Fonts]\n0=" + U8(kTool) + "\\font.ttf\n"), 0u);
  EXPECT_FALSE(Started(u"server.dll"));
  EXPECT_EQ(Logged("unregister ActiveX server", kTool + u"\\server.dll"),
            "passed over: users other than administrators can change \"" + U8(kTool) +
                "\\server.dll\": an elevated run does not load, start or later delete through it "
                "[changeable-by-others]");
  EXPECT_NE(Logged("unload font", kTool + u"\\font.ttf").rfind("passed over", 0), 0u);
}

// A file that stays gets no line in the elevated leftovers script when
// others could change a folder on its way by the next logon.
TEST_F(TrustedPlacesTest, TheLeftoversScriptNamesNoFileInAFolderOthersCouldChange) {
  sim.AddFile(u"C:\\Shared\\held.log", "held");
  sim.GetFile(u"C:\\Shared\\held.log")->locked = true;
  sim.AddFile(kTool + u"\\held.log", "held");
  sim.GetFile(kTool + u"\\held.log")->loaded = true;
  sim.SetSecurity(u"C:\\Shared", {SimSid::Administrators(), {{SimSid::Users(), kRightDeleteChild}}});
  EXPECT_EQ(Run("[Files]\n0=C:\\Shared\\held.log\n1=" + U8(kTool) + "\\held.log\n"), 0u);
  EXPECT_EQ(
      Logged("left in place", u"C:\\Shared\\held.log"),
      "passed over: users other than administrators can change \"C:\\Shared\": an elevated run does not "
      "load, start or later delete through it [changeable-by-others]");
  EXPECT_EQ(Logged("left in place", kTool + u"\\held.log"), "");
  EXPECT_EQ(Logged("move aside", kTool + u"\\held.log"),
            "done: now " + U8(FileNamePart(MovedAside(kTool + u"\\held.log"))));
  EXPECT_EQ(Logged("move aside", u"C:\\Shared\\held.log"), "");
}

// A run with the user's rights follows links as it always did: the user
// could change what they lead to anyway.
TEST_F(TrustedPlacesTest, ARunWithTheUsersRightsActsAsBefore) {
  sim.token.elevated = false;
  LinkData(Owner::Untrusted);
  EXPECT_EQ(Run("[Files]\n0=" + U8(kLink) + "\\victim.txt\n"), 0u);
  EXPECT_FALSE(sim.HasFile(kVictim));
  EXPECT_EQ(Logged("delete file", kLink + u"\\victim.txt"), "done");
}

namespace {

// What another user's folder holds, under the names the installation's
// folders hold, so that a removal led there would find something to delete.
const std::vector<Text> kOthersNames = {u"f0.txt", u"f1.txt", u"f2.txt", u"deep.txt", u"victim.txt"};

}  // namespace

// A folder on the way swapped for another user's link at any moment of the
// removal, before any call the run makes, and swapped back a moment later or
// not at all, whoever may change the folder above it: each file and folder
// is opened in the folder that was checked, so nothing behind the link
// changes. Without a swap everything goes.
TEST_F(TrustedPlacesTest, AFolderSwappedAtAnyStepNeverLeadsARemovalElsewhere) {
  const Text shared = u"C:\\Shared";
  const Text app = shared + u"\\App";
  std::string config = "InstallDir=" + U8(app) + "\nUninstallFull=1\n[Files]\n";
  for (int index = 0; index < 3; ++index)
    config += std::to_string(index) + "=" + U8(app) + "\\data\\f" + std::to_string(index) + ".txt\n";
  const Text swapped[] = {app + u"\\data", app + u"\\tree\\sub", app};
  const auto arrange = [&] {
    for (const Text& folder : swapped) sim.RemoveFolderLink(folder);
    for (const Text name : {u"f0.txt", u"f1.txt", u"f2.txt"}) sim.AddFile(app + u"\\data\\" + name, "ours");
    sim.AddFile(app + u"\\tree\\sub\\deep.txt", "ours");
    sim.AddFile(app + u"\\tree\\f0.txt", "ours", /*read_only=*/true);
    for (const Text& name : kOthersNames) sim.AddFile(kOthers + u"\\" + name, "another user's work");
    sim.AddFile(sim.module_path, "MZ");
    WriteConfig("[General]\nAppName=Tool\nAppVersion=2.0\n" + config);
    sim.RemoveFile(kLogFile);
    sim.starts.clear();
  };
  const auto others_untouched = [&] {
    for (const Text& name : kOthersNames) {
      const SimFile* file = sim.GetFile(kOthers + u"\\" + name);
      EXPECT_TRUE(file && file->bytes == "another user's work") << U8(name);
    }
  };
  const std::vector<Text> args = {u"/T", u"/S", u"/LOG=" + kLogFile};
  for (const bool others_may_delete : {false, true}) {
    sim.SetSecurity(shared, others_may_delete ? SimSecurity{SimSid::Administrators(),
                                                            {{SimSid::Users(), kRightDeleteChild}}}
                                              : SimSecurity{});
    for (const Text& folder : swapped) {
      for (const bool back : {false, true}) {
        // How many calls the run makes.
        arrange();
        FaultyPlatform counting(sim, 0);
        ASSERT_EQ(sim.RunProgram(args, &counting), 0u);
        RunStartedScript();
        EXPECT_FALSE(sim.HasFolder(app));
        for (uint64_t at = 1; at <= counting.Calls(); ++at) {
          SCOPED_TRACE(U8(folder) + " swapped before call " + std::to_string(at) + " of " +
                       std::to_string(counting.Calls()) + (back ? ", and back before the next" : "") +
                       (others_may_delete ? ", Users may delete in C:\\Shared" : ""));
          arrange();
          FaultyPlatform swapping(sim, 0);
          swapping.before_each_call = [&](uint64_t call) {
            if (call == at) sim.AddFolderLink(folder, kOthers, SimSid::OtherUser());
            if (back && call == at + 1) sim.RemoveFolderLink(folder);
          };
          EXPECT_EQ(sim.RunProgram(args, &swapping), 0u);
          others_untouched();
          RunStartedScript();
          others_untouched();
          if (HasFailure()) return;
        }
      }
    }
  }
}

// A link to a file another user could have made: the run neither loads nor
// starts what it leads to; one an administrator made is followed, and what
// it leads to is held while the tool or program starts. At the end of what
// the run removes, listed or inside a tree, a link goes as a link, whoever
// made it, and what it leads to stays.
TEST_F(TrustedPlacesTest, ALinkToAFile) {
  const Text others_dll = kOthers + u"\\com.dll";
  const Text others_tool = kOthers + u"\\tool.exe";
  const Text app = kTool + u"\\app";
  const std::string config = "InstallDir=" + U8(app) + "\nUninstallFull=1\n[ActiveX]\n0=" + U8(kTool) +
                             "\\com.dll\n[ExecBeforeUninstall]\n0=" + U8(kTool) +
                             "\\tool.exe*?/quiet*?HIDE*?YES*?NO\n[Files]\n0=" + U8(kTool) + "\\listed.txt\n";
  for (const Owner owner : {Owner::Trusted, Owner::Untrusted}) {
    SCOPED_TRACE(owner == Owner::Trusted ? "an administrator's links" : "another user's links");
    const Sid sid = owner == Owner::Trusted ? SimSid::Administrators() : SimSid::OtherUser();
    sim.AddFile(others_dll, "MZ theirs");
    sim.AddFile(others_tool, "MZ theirs");
    sim.AddFile(kVictim, "another user's work");
    sim.AddFile(app + u"\\app.exe", "MZ");
    sim.AddFileLink(kTool + u"\\com.dll", others_dll, sid);
    sim.AddFileLink(kTool + u"\\tool.exe", others_tool, sid);
    sim.AddFileLink(kTool + u"\\listed.txt", kVictim, sid);
    sim.AddFileLink(app + u"\\inside.txt", kVictim, sid);
    sim.starts.clear();
    sim.RemoveFile(kLogFile);
    EXPECT_EQ(Run(config), 0u);

    const bool trusted = owner == Owner::Trusted;
    EXPECT_EQ(Started(u"com.dll"), trusted);
    EXPECT_EQ(Started(u"tool.exe"), trusted);
    for (const SimStart& start : sim.starts) {
      if (Contains(start.parameters, u"com.dll")) {
        EXPECT_EQ(start.held_files, std::vector<Text>{u"C:\\OTHERS\\DATA\\COM.DLL"});
      }
      if (Contains(start.file, u"tool.exe")) {
        EXPECT_EQ(start.held_files, std::vector<Text>{u"C:\\OTHERS\\DATA\\TOOL.EXE"});
      }
    }
    if (!trusted) {
      EXPECT_EQ(Logged("unregister ActiveX server", kTool + u"\\com.dll"),
                "passed over: reaches through a link that another user could have made: \"" + U8(kTool) +
                    "\\com.dll\" [untrusted-link]");
      EXPECT_EQ(Logged("run", kTool + u"\\tool.exe /quiet"),
                "passed over: reaches through a link that another user could have made: \"" + U8(kTool) +
                    "\\tool.exe\" [untrusted-link]");
    }
    EXPECT_EQ(Logged("delete file", kTool + u"\\listed.txt"), "done");
    EXPECT_FALSE(sim.HasFile(kTool + u"\\listed.txt"));
    EXPECT_FALSE(sim.HasFolder(app));
    EXPECT_EQ(sim.GetFile(kVictim)->bytes, "another user's work");
    EXPECT_EQ(sim.GetFile(others_dll)->bytes, "MZ theirs");
    EXPECT_EQ(sim.GetFile(others_tool)->bytes, "MZ theirs");
  }
}

// A file swapped for a link to another user's file between the check and the
// load is left alone: opened as the loader opens it, it lies elsewhere than
// the walk found it. And the program the settings command's cmd starts
// follows the rule of every program the run starts.
TEST_F(TrustedPlacesTest, WhatIsLoadedOrStartedIsTheFileThatWasChecked) {
  sim.AddFile(kTool + u"\\com.dll", "MZ ours");
  sim.AddFile(kOthers + u"\\com.dll", "MZ theirs");
  bool swapped = false;
  sim.when_opened_for_change = [&] {
    if (swapped || !sim.GetFile(kLogFile)) return;
    swapped = true;
    sim.RemoveFile(kTool + u"\\com.dll");
    sim.AddFileLink(kTool + u"\\com.dll", kOthers + u"\\com.dll", SimSid::OtherUser());
  };
  EXPECT_EQ(Run("[ActiveX]\n0=" + U8(kTool) + "\\com.dll\n"), 0u);
  sim.when_opened_for_change = nullptr;
  EXPECT_TRUE(swapped);
  EXPECT_FALSE(Started(u"com.dll"));
  EXPECT_EQ(Logged("unregister ActiveX server", kTool + u"\\com.dll"),
            "passed over: reaches through a link that another user could have made: \"" + U8(kTool) +
                "\\com.dll\" [untrusted-link]");

  sim.AddFile(kOthers + u"\\purge.exe", "MZ");
  sim.AddFile(kTool + u"\\purge.exe", "MZ");
  for (const Owner owner : {Owner::Untrusted, Owner::None}) {
    SCOPED_TRACE(owner == Owner::None ? "its own folder" : "through another user's link");
    sim.RemoveFolder(kLink);
    LinkData(owner);
    sim.starts.clear();
    sim.RemoveFile(kLogFile);
    const Text program = owner == Owner::None ? kTool + u"\\purge.exe" : kLink + u"\\purge.exe";
    EXPECT_EQ(Run("UninstallSettingsCommand=\"" + U8(program) + "\" /all\n"), 0u);
    const Text cmd = u"C:\\Windows\\system32\\cmd.exe";
    EXPECT_EQ(Started(u"purge.exe"), owner == Owner::None);
    if (owner == Owner::None) {
      ASSERT_FALSE(sim.starts.empty());
      EXPECT_EQ(sim.starts.front().held_files, std::vector<Text>{u"C:\\PROGRAM FILES\\TOOL\\PURGE.EXE"});
    } else {
      EXPECT_EQ(Logged("run", cmd + u" /C \"" + program + u"\" /all"),
                "passed over: reaches through a link that another user could have made: \"" + U8(kLink) +
                    "\" [untrusted-link]");
    }
  }
}

// --- The run's own log --------------------------------------------------------------

namespace {

const Text kDefaultLog = u"C:\\Users\\User\\AppData\\Local\\Temp\\Uninstall Tool 2024-05-17.log";
constexpr char kLogHeader[] = "time\tstage\tphase\tline\taction\ttarget\tresult\r\n";

// The result of the first line of the log at `file`, which names the file
// that was asked for when that was refused; "(no log)" when there is none.
std::string FirstResult(const SimWindows& machine, const Text& file) {
  const SimFile* log = machine.GetFile(file);
  if (!log) return "(no log)";
  const std::vector<std::string> lines = Split(log->bytes, "\r\n");
  if (lines.size() < 2) return "(empty)";
  const std::vector<std::string> fields = Split(lines[1], "\t");
  return fields.size() == 7 ? fields[4] + " " + fields[5] + " | " + fields[6] : lines[1];
}

}  // namespace

// The log is a file an elevated run writes like any other: never through a
// link another user could have made, on the way or at its end, and only into
// the file whose place was checked (under Wine a link to a file reads as the
// file it leads to, and only the opened file's final path tells). Refused,
// the default file takes the log and says why; when the default file itself
// is refused, the run goes on without a log, and what the link leads to
// stays as it was.
TEST_F(TrustedPlacesTest, TheLogIsWrittenOnlyWhereItsPlaceWasChecked) {
  const std::string instead = "; the log is written to this file instead";
  // Another user's file that even looks like a log: only its place tells.
  const std::string others_log = std::string(kLogHeader) + "theirs\r\n";
  const Text others_log_file = kOthers + u"\\their.log";
  struct Case {
    const char* name;
    Text argument;
    std::function<void()> arrange;
    Text written;       // the file that takes the log; empty: none
    std::string first;  // the first line of the default file, which says why
  } cases[] = {
      {"through an untrusted link on the way", u"/LOG=" + kLink + u"\\victim.txt",
       [this] { LinkData(Owner::Untrusted); }, kDefaultLog,
       "open log " + U8(kLink) +
           "\\victim.txt | refused: reaches through a link that another user could have "
           "made: \"" +
           U8(kLink) + "\" [untrusted-link]" + instead},
      {"ending in an untrusted link", u"/LOG=" + kLink, [this] { LinkData(Owner::Untrusted); }, kDefaultLog,
       "open log " + U8(kLink) + " | refused: reaches through a link that another user could have made: \"" +
           U8(kLink) + "\" [untrusted-link]" + instead},
      {"a link to another user's file", u"/LOG=" + kLogFile,
       [&] { sim.AddWineFileLink(kLogFile, others_log_file); }, kDefaultLog,
       "open log " + U8(kLogFile) + " | refused: \"" + U8(kLogFile) +
           "\" no longer lay where its path leads through trusted links when it was opened: something was "
           "swapped meanwhile [moved-meanwhile]" +
           instead},
      {"the default file a link to another user's file", u"/LOG",
       [&] { sim.AddWineFileLink(kDefaultLog, others_log_file); }, u"", ""},
      // The second copy is handed the first stage's default file.
      {"the default file, handed on, a link to another user's file", u"/LOG=" + kDefaultLog,
       [&] { sim.AddWineFileLink(kDefaultLog, others_log_file); }, u"", ""},
      {"the default file a link to a file that is not there", u"/LOG",
       [&] { sim.AddWineFileLink(kDefaultLog, kOthers + u"\\planted.log"); }, u"", ""},
      // An administrator's link is followed.
      {"through a trusted link", u"/LOG=" + kLink + u"\\run.log", [this] { LinkData(Owner::Trusted); },
       kOthers + u"\\run.log", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.RemoveFile(kDefaultLog);
    sim.RemoveFile(kLogFile);
    sim.RemoveFolder(kLink);
    sim.RemoveFile(kOthers + u"\\run.log");
    sim.AddFile(kVictim, "another user's work");
    sim.AddFile(others_log_file, others_log);
    sim.RemoveFile(kOthers + u"\\planted.log");
    c.arrange();
    WriteConfig("[General]\nAppName=Tool\nAppVersion=2.0\n");
    EXPECT_EQ(sim.RunProgram({u"/T", c.argument, u"/S"}), 0u);
    EXPECT_EQ(sim.GetFile(kVictim)->bytes, "another user's work");
    EXPECT_EQ(sim.GetFile(others_log_file)->bytes, others_log);
    EXPECT_FALSE(sim.HasFile(kOthers + u"\\planted.log"));
    if (c.written.empty()) continue;
    if (c.written == kOthers + u"\\run.log") {
      EXPECT_TRUE(sim.GetFile(c.written) && sim.GetFile(c.written)->bytes.starts_with(kLogHeader));
      continue;
    }
    EXPECT_EQ(FirstResult(sim, c.written), c.first);
  }
}

// The log's folder swapped for a link to another user's folder while the
// run waits for an answer: what the check found no longer holds, and the
// rest of the log goes to the default file, never into what the link leads
// to.
TEST_F(TrustedPlacesTest, ALogFolderSwappedMeanwhileTakesNoMoreLines) {
  const Text theirs = kOthers + u"\\run.log";
  const std::string their_log = std::string(kLogHeader) + "theirs\r\n";
  sim.AddFile(theirs, their_log);
  bool swapped = false;
  sim.answer = [&](const SimBox&) {
    // The log has its first lines by now.
    swapped = sim.HasFile(kLogFile);
    sim.RemoveFile(kLogFile);
    sim.RemoveFolder(u"C:\\Logs");
    sim.AddFolderLink(u"C:\\Logs", kOthers, SimSid::OtherUser());
    return mb::IdOk;
  };
  EXPECT_EQ(Run("", /*silent=*/false), 0u);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(sim.GetFile(theirs)->bytes, their_log);
  EXPECT_EQ(FirstResult(sim, kDefaultLog),
            "open log " + U8(kLogFile) + " | refused: \"" + U8(kLogFile) +
                "\" no longer lay where its path leads through trusted links when it was opened: something "
                "was swapped meanwhile [moved-meanwhile]; the log is written to this file instead");
}
