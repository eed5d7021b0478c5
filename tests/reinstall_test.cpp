// A new version installed at the worst moment, as a deployment tool or a
// user does it: right after the program has exited, while the self-removal
// script or the alternative method's command still waits; or between the
// uninstall and the next logon, when the leftovers script runs. Every byte
// of the new installation is there afterwards, and what the run left is
// gone.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/sim_fixture.h"

namespace {

const Text kInstallDir = u"C:\\Program Files\\Tool";
const Text kLibrary = kInstallDir + u"\\bin\\plugin.dll";
constexpr uint32_t kQuestion = 0x40124;
constexpr uint32_t kRestartQuestion = 0x40134;

// What the new version's installer writes, and a file its user makes.
const std::map<Text, std::string> kNewInstallation = {
    {kInstallDir + u"\\Uninstall.exe", "MZ new uninstaller"},
    {kInstallDir + u"\\Uninstall.ini", "[General]\r\nAppName=Tool\r\nAppVersion=3.0\r\n"},
    {kInstallDir + u"\\tool.exe", "MZ new tool"},
    {kInstallDir + u"\\data\\a.txt", "new data"},
    {kLibrary, "MZ new plugin"},
    {kInstallDir + u"\\data\\notes.txt", "the user's notes"},
};

enum class Moment { AfterExit, BeforeNextLogon };

const char* NameOf(Moment moment) {
  return moment == Moment::AfterExit ? "right after the program exits" : "before the next logon";
}

struct Case {
  const char* name;
  std::string config;  // after [General]
};

const Case kCases[] = {
    {"the folder stays", ""},
    {"the folder listed",
     "[Folders]\n0=C:\\Program Files\\Tool\n1=C:\\Program Files\\Tool\\data\n2=C:\\Program "
     "Files\\Tool\\bin\n"},
    {"full removal", "UninstallFull=1\n"},
    {"full removal, the folder listed", "UninstallFull=1\n[Folders]\n0=C:\\Program Files\\Tool\n"},
    {"alternative method", "AltMethod=1\n"},
};

}  // namespace

class ReinstallTest : public SimTest {
 protected:
  // The old version, installed, and named in [Files]; with `stays` its
  // library is loaded by a program that runs until the next logon.
  void InstallOldVersion(const Case& c, bool stays, bool elevated) {
    sim = SimWindows();
    SetPlatform(&sim);
    ResetRunState();
    sim.token.elevated = elevated;
    sim.AddFile(sim.module_path, "MZ old uninstaller");
    sim.AddFile(kInstallDir + u"\\tool.exe", "MZ old tool");
    sim.AddFile(kInstallDir + u"\\data\\a.txt", "old data");
    sim.AddFile(kLibrary, "MZ old plugin");
    sim.GetFile(kLibrary)->loaded = stays;
    WriteConfig("[General]\nAppName=Tool\nAppVersion=2.0\n" + c.config +
                "[Files]\n0=C:\\Program Files\\Tool\\tool.exe\n1=C:\\Program Files\\Tool\\data\\a.txt\n"
                "2=C:\\Program Files\\Tool\\bin\\plugin.dll\n");
  }

  void InstallNewVersion() {
    ++installs;
    for (const auto& [path, bytes] : kNewInstallation) sim.AddFile(path, bytes);
  }

  // What this run left: a file under a name of its own, or a file of the
  // old version.
  std::vector<Text> LeftOfTheOldVersion() const {
    std::vector<Text> left;
    for (const auto& [path, file] : sim.Snapshot().files) {
      if (!StartsWith(path, FoldCase(kInstallDir) + u"\\")) continue;
      if (Contains(FileNamePart(path), u"~UNINSTALL-") || file.bytes.find("old") != std::string::npos)
        left.push_back(path);
    }
    return left;
  }

  int installs = 0;
};

// Each case with and without a file that stays (a loaded library the
// leftovers script removes at the next logon, after a Yes), in runs with the
// user's rights and elevated ones.
TEST_F(ReinstallTest, ANewInstallationIsNeverTouchedAndWhatTheRunLeftIsGone) {
  for (const Case& c : kCases) {
    for (const bool stays : {false, true}) {
      for (const bool elevated : {false, true}) {
        for (const Moment moment : {Moment::AfterExit, Moment::BeforeNextLogon}) {
          SCOPED_TRACE(std::string(c.name) + (stays ? ", a file stays" : "") +
                       (elevated ? ", elevated" : "") + ", installed again " + NameOf(moment));
          InstallOldVersion(c, stays, elevated);
          installs = 0;
          // Yes to the leftovers question, No to the restart.
          sim.answer = [](const SimBox& box) {
            return box.style == kQuestion ? mb::IdYes : box.style == kRestartQuestion ? mb::IdNo : mb::IdOk;
          };
          ASSERT_EQ(sim.RunProgram({u"/T"}), 0u);
          // The program's own names are free for the installer at once.
          EXPECT_FALSE(sim.HasFile(sim.module_path));
          EXPECT_FALSE(sim.HasFile(ChangeExtension(sim.module_path, u".ini")));
          EXPECT_EQ(sim.HasFile(kLibrary), false);

          if (moment == Moment::AfterExit) sim.while_script_waits = [this] { InstallNewVersion(); };
          sim.before_next_logon = [this, moment] {
            // The user's session ends: the library is free.
            for (const auto& [path, file] : sim.Snapshot().files)
              if (SimFile* held = sim.GetFile(u"\\\\?\\" + path)) held->loaded = false;
            if (moment == Moment::BeforeNextLogon) InstallNewVersion();
          };
          sim.RunWhatWasLeftBehind(0);
          ASSERT_EQ(installs, 1);

          for (const auto& [path, bytes] : kNewInstallation) {
            const SimFile* file = sim.GetFile(path);
            EXPECT_TRUE(file && file->bytes == bytes) << U8(path);
          }
          EXPECT_EQ(LeftOfTheOldVersion(), std::vector<Text>{});
          // The scripts are gone too.
          EXPECT_FALSE(sim.HasFile(sim.temp_path + u"Uninstall.bat"));
          EXPECT_FALSE(sim.HasFile(sim.temp_path + u"ZephList.bat"));
        }
      }
    }
  }
}

// Without a new installation the run still leaves nothing: the folder goes
// once what stayed in it is gone, where the configuration asks for it.
TEST_F(ReinstallTest, WithoutANewInstallationTheFolderGoesWhereItIsAskedFor) {
  for (const Case& c : kCases) {
    for (const bool stays : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (stays ? ", a file stays" : ""));
      InstallOldVersion(c, stays, false);
      sim.answer = [](const SimBox& box) {
        return box.style == kQuestion ? mb::IdYes : box.style == kRestartQuestion ? mb::IdNo : mb::IdOk;
      };
      ASSERT_EQ(sim.RunProgram({u"/T"}), 0u);
      sim.before_next_logon = [this] {
        for (const auto& [path, file] : sim.Snapshot().files)
          if (SimFile* held = sim.GetFile(u"\\\\?\\" + path)) held->loaded = false;
      };
      sim.RunWhatWasLeftBehind(0);
      EXPECT_EQ(LeftOfTheOldVersion(), std::vector<Text>{});
      // The tree goes under the full removal and the alternative method;
      // listed, the folder goes once empty, after the folders in it. A
      // listed folder that held the file that stayed is not removed later:
      // of [Folders] the scripts remove the installation folder alone.
      const bool tree = Contains(Utf8ToText(c.config), u"Full") || Contains(Utf8ToText(c.config), u"Alt");
      const bool listed = Contains(Utf8ToText(c.config), u"[Folders]");
      EXPECT_EQ(sim.HasFolder(kInstallDir), !tree && !(listed && !stays));
    }
  }
}

// A file held open without delete sharing cannot be moved aside, no more
// than deleted: the question and the log name it, and no script names it,
// so that a file of its name that a new installation puts there stays.
TEST_F(ReinstallTest, AFileThatCannotBeMovedAsideGetsNoLaterLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    InstallOldVersion(c, true, false);
    sim.GetFile(kLibrary)->loaded = false;
    sim.GetFile(kLibrary)->locked = true;
    sim.AddFolder(u"C:\\Logs");
    sim.answer = [](const SimBox& box) {
      return box.style == kQuestion ? mb::IdYes : box.style == kRestartQuestion ? mb::IdNo : mb::IdOk;
    };
    ASSERT_EQ(sim.RunProgram({u"/T", u"/LOG=C:\\Logs\\run.log"}), 0u);
    ASSERT_FALSE(sim.boxes.empty());
    EXPECT_TRUE(Contains(sim.boxes.front().text, kLibrary)) << U8(sim.boxes.front().text);
    const std::string log = sim.GetFile(u"C:\\Logs\\run.log")->bytes;
    EXPECT_NE(log.find("\tmove aside\t"), std::string::npos);
    EXPECT_NE(log.find("The process cannot access the file because it is being used by another process."),
              std::string::npos);
    for (const Text& script : {sim.temp_path + u"Uninstall.bat", sim.temp_path + u"ZephList.bat"}) {
      const SimFile* file = sim.GetFile(script);
      EXPECT_EQ(file ? file->bytes.find("plugin.dll") : std::string::npos, std::string::npos);
    }

    // The holder ends and the new version replaces the file.
    sim.before_next_logon = [this] {
      sim.GetFile(kLibrary)->locked = false;
      InstallNewVersion();
    };
    sim.RunWhatWasLeftBehind(0);
    EXPECT_EQ(sim.GetFile(kLibrary)->bytes, "MZ new plugin");
    EXPECT_EQ(sim.GetFile(kInstallDir + u"\\Uninstall.exe")->bytes, "MZ new uninstaller");
  }
}

// A No to the leftovers question: nothing deletes the file at the next
// logon, and it has its own name back.
TEST_F(ReinstallTest, ANoGivesTheFileThatStayedItsNameBack) {
  InstallOldVersion(kCases[0], true, false);
  sim.answer = [](const SimBox& box) { return box.style == kQuestion ? mb::IdNo : mb::IdOk; };
  ASSERT_EQ(sim.RunProgram({u"/T"}), 0u);
  ASSERT_TRUE(sim.HasFile(kLibrary));
  EXPECT_EQ(sim.GetFile(kLibrary)->bytes, "MZ old plugin");
  EXPECT_FALSE(sim.HasFile(sim.temp_path + u"ZephList.bat"));
}
