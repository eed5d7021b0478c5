// A configuration damaged by a tool or written by a careless generator: a
// NUL character in a section name, a key, a value or an entry names nothing
// the program acts on (Windows would read only the part before it), the run
// goes on to its end, and the log and the checker tell why. An error that
// ends a run early ends every build alike. A walk of subkeys never goes
// round. A message too long for the screen is told before a user sees it.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "system/registry.h"
#include "tests/forwarding_platform.h"
#include "tests/sim_fixture.h"
#include "tools/uninstcheck/checker.h"
#include "tools/uninstcheck/no_machine.h"

namespace {

using Root = RegistryRoot;

const Text kLogFile = u"C:\\Logs\\run.log";
const Text kFolder = u"C:\\Program Files\\Tool";

// The text of a configuration with "<NUL>" written for each NUL character.
std::string WithNul(std::string text) {
  for (size_t at = text.find("<NUL>"); at != std::string::npos; at = text.find("<NUL>", at + 1))
    text.replace(at, 5, std::string(1, '\0'));
  return text;
}

}  // namespace

class DamagedTextTest : public SimTest {
 protected:
  DamagedTextTest() { sim.AddFolder(u"C:\\Logs"); }

  uint32_t Run(const std::string& config) {
    WriteConfig(WithNul("[General]\nAppName=Tool\nAppVersion=2.0\n" + config));
    return sim.RunProgram({u"/T", u"/S", u"/LOG=" + kLogFile});
  }

  // "action | result" of each line of the log, from its phase `phase` on.
  std::vector<std::string> Logged(const std::string& phase) const {
    std::vector<std::string> rows;
    const SimFile* log = sim.GetFile(kLogFile);
    if (!log) return {"(no log)"};
    for (const std::string& line : Split(log->bytes, "\r\n")) {
      const std::vector<std::string> fields = Split(line, "\t");
      if (fields.size() == 7 && fields[2] == phase) rows.push_back(fields[4] + " | " + fields[6]);
    }
    return rows;
  }

  std::string LastLine() const {
    const SimFile* log = sim.GetFile(kLogFile);
    if (!log) return "(no log)";
    const std::vector<std::string> lines = Split(log->bytes, "\r\n");
    const std::vector<std::string> fields = Split(lines.size() >= 2 ? lines[lines.size() - 2] : "", "\t");
    return fields.size() == 7 ? fields[4] + " | " + fields[6] : "(none)";
  }
};

// Each place a NUL can stand: nothing that the part before it names is
// touched, the entry after it is still carried out, and the run reaches its
// end with the summary.
TEST_F(DamagedTextTest, ANulNeverCutsATextShort) {
  const Text keep = kFolder + u"\\keep.txt";
  const Text listed = kFolder + u"\\listed.txt";
  const std::string nul_entry =
      "passed over: entry 0 of [{section}] holds a NUL character, where Windows would end the text: what it "
      "names is not what Windows would act on [text-nul]";
  struct Case {
    const char* name;
    std::string config;
    std::string phase;
    std::vector<std::string> logged;  // of that phase, up to the entry after the damaged one
  } cases[] = {
      {"a file entry",
       "[Files]\n0=C:\\Program Files\\Tool\\keep.txt<NUL>.bak\n1=C:\\Program Files\\Tool\\listed.txt\n",
       "Files",
       {"read entry | " + std::string(nul_entry).replace(nul_entry.find("{section}"), 9, "Files"),
        "delete file | done"}},
      {"a value entry",
       "[RegistryValues]\n0=DHKEY_CURRENT_USER\\Software\\Tool*?keep<NUL>b\n1=DHKEY_CURRENT_"
       "USER\\Software\\Tool*?"
       "listed\n[Files]\n1=C:\\Program Files\\Tool\\listed.txt\n",
       "RegistryValues",
       {"read entry | " + std::string(nul_entry).replace(nul_entry.find("{section}"), 9, "RegistryValues"),
        "delete value | done"}},
      {"a key entry whose first part names a key",
       "[RegistryKeys]\n0=DHKEY_CURRENT_USER\\Software\\HCN<NUL>\\child\n1=DHKEY_CURRENT_"
       "USER\\Software\\Listed\n["
       "Files]\n1=C:\\Program Files\\Tool\\listed.txt\n",
       "RegistryKeys",
       {"read entry | " + std::string(nul_entry).replace(nul_entry.find("{section}"), 9, "RegistryKeys"),
        "delete key | done"}},
      {"a section name",
       "[Files<NUL>]\n0=C:\\Program Files\\Tool\\keep.txt\n[Files]\n1=C:\\Program Files\\Tool\\listed.txt\n",
       "Start",
       {"start | second stage", "read configuration | done: Tool 2.0",
        "read section | passed over: the section name [Files<NUL>] holds a NUL character, where Windows "
        "would "
        "end the text: what it names is not what Windows would act on [text-nul]"}},
      {"a key name",
       "[Files]\n0<NUL>=C:\\Program Files\\Tool\\keep.txt\n1=C:\\Program Files\\Tool\\listed.txt\n",
       "Start",
       {"start | second stage", "read configuration | done: Tool 2.0",
        "read key | passed over: the key name \"0<NUL>\" in [Files] holds a NUL character, where Windows "
        "would "
        "end the text: what it names is not what Windows would act on [text-nul]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.AddFile(keep, "keep");
    sim.AddFile(listed, "listed");
    sim.SetValue(Root::CurrentUser, SimView::Bits32, u"Software\\Tool", u"keep", TextValue(kRegSz, u"k"));
    sim.SetValue(Root::CurrentUser, SimView::Bits32, u"Software\\Tool", u"listed", TextValue(kRegSz, u"l"));
    sim.SetValue(Root::CurrentUser, SimView::Bits32, u"Software\\HCN\\other", u"v", TextValue(kRegSz, u"h"));
    sim.AddKey(Root::CurrentUser, SimView::Bits32, u"Software\\Listed");
    sim.RemoveFile(kLogFile);
    EXPECT_EQ(Run(c.config), 0u);
    EXPECT_TRUE(sim.HasFile(keep));
    EXPECT_FALSE(sim.HasFile(listed));
    EXPECT_TRUE(sim.GetValue(Root::CurrentUser, SimView::Bits32, u"Software\\Tool", u"keep"));
    EXPECT_TRUE(sim.HasKey(Root::CurrentUser, SimView::Bits32, u"Software\\HCN\\other"));
    const std::vector<std::string> logged = Logged(c.phase);
    ASSERT_GE(logged.size(), c.logged.size());
    EXPECT_EQ(std::vector<std::string>(logged.begin(), logged.begin() + long(c.logged.size())), c.logged);
    EXPECT_EQ(LastLine(), "exit | exit code 0: the removal ran to its end");
  }
}

// A value of [General] that holds a NUL reads as missing, and the log says
// so: an installation folder cut short at its NUL is never removed.
TEST_F(DamagedTextTest, AGeneralValueWithANulReadsAsMissing) {
  sim.AddFile(u"C:\\Data\\precious.txt", "the user's");
  sim.AddFile(kFolder + u"\\Uninstall.exe", "MZ");
  EXPECT_EQ(Run("InstallDir=C:\\Data<NUL>\\Tool\nUninstallFull=1\n"), 0u);
  EXPECT_TRUE(sim.HasFile(u"C:\\Data\\precious.txt"));
  const std::vector<std::string> start = Logged("Start");
  ASSERT_GE(start.size(), 3u);
  EXPECT_EQ(
      start[2],
      "read key | passed over: [General] InstallDir holds a NUL character, where Windows would end the text: "
      "what it names is not what Windows would act on [text-nul]");
}

// The platform itself refuses a text that holds a NUL as the name of a call,
// so that nothing can act on the part before it; the run ends early, as any
// unexpected error ends it: with a line that says what happened, the
// summary, and exit code 1.
TEST_F(DamagedTextTest, AnUnexpectedErrorEndsTheRunWithItsLogAndExitCode1) {
  EXPECT_THROW(sim.RemoveFile(Text(u"C:\\keep.txt") + u'\0' + u".bak"), TextHoldsNulError);
  sim.token.elevated = true;
  sim.AddFile(sim.module_path, "MZ");
  sim.AddFile(kFolder + u"\\a.txt", "a");
  for (const bool out_of_memory : {true, false}) {
    SCOPED_TRACE(out_of_memory ? "out of memory" : "a text with a NUL at a call");
    sim.RemoveFile(kLogFile);
    bool thrown = false;
    // In the middle of the run: once the log has been started.
    sim.when_opened_for_change = [this, out_of_memory, &thrown] {
      if (thrown || !sim.HasFile(kLogFile)) return;
      thrown = true;
      if (out_of_memory) throw std::bad_alloc();
      throw TextHoldsNulError();
    };
    EXPECT_EQ(Run("[Files]\n0=C:\\Program Files\\Tool\\a.txt\n"), 1u);
    sim.when_opened_for_change = nullptr;
    const SimFile* log = sim.GetFile(kLogFile);
    ASSERT_TRUE(log);
    EXPECT_NE(log->bytes.find("\tend early\t\tfailed: an unexpected error: "), std::string::npos)
        << log->bytes;
    if (HasFailure()) return;
    EXPECT_NE(log->bytes.find("\tsummary\t\tremoved 0, "), std::string::npos) << log->bytes;
    EXPECT_NE(LastLine().find("exit | exit code 1: an unexpected error ended the run early: "),
              std::string::npos)
        << LastLine();
  }
}

namespace {

// A registry where each key seems to hold a subkey "loop" that leads back to
// the key itself, as a registry link can: every key opened below the start
// is the start key again.
class LoopingRegistry : public ForwardingPlatform {
 public:
  LoopingRegistry(SimWindows& sim, Text start) : ForwardingPlatform(sim), start_(std::move(start)) {}

  RegistryKey OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) override {
    ++opens;
    const bool below = StartsWith(path, start_ + u"\\loop");
    return ForwardingPlatform::OpenRegistryKey(root, below ? start_ : path, access);
  }
  std::optional<std::vector<Text>> RegistrySubkeyNames(RegistryKey key) override {
    std::optional<std::vector<Text>> names = ForwardingPlatform::RegistrySubkeyNames(key);
    if (names) names->push_back(u"loop");
    return names;
  }
  int opens = 0;

 private:
  Text start_;
};

}  // namespace

// Whatever the names of the subkeys say, a key the walk has been in is not
// walked again: the deletion of a key whose subkey leads back to it ends.
TEST_F(DamagedTextTest, AWalkOfSubkeysNeverVisitsAKeyTwice) {
  sim.SetValue(Root::CurrentUser, SimView::Bits32, u"Software\\Tool\\Sub", u"v", TextValue(kRegSz, u"x"));
  LoopingRegistry looping(sim, u"Software\\Tool");
  SetPlatform(&looping);
  DeleteKey(RegistryPlace{Root::CurrentUser, kKeyAllAccess}, u"Software\\Tool");
  SetPlatform(&sim);
  EXPECT_LT(looping.opens, 10);
}

// The checker tells every text with a NUL at its line, as an error, and a
// message whose box would outgrow the screen as a warning: 40 lines fit,
// each line break starts one, and a running text takes about 116
// characters a line.
TEST_F(DamagedTextTest, TheCheckerTellsTextsWithANulAndMessagesTooLongForTheScreen) {
  const auto findings = [this](const std::string& text) {
    sim.AddFile(u"C:\\Setup\\Uninstall.ini", WithNul(text));
    NoMachine nothing;
    CheckOptions options;
    options.machine = &nothing;
    const Report report = CheckConfiguration(u"C:\\Setup\\Uninstall.ini", options);
    std::multiset<std::string> found;
    for (const Finding& finding : report.findings)
      found.insert(std::to_string(finding.line) + " " + std::string(KindOf(finding.reason.code).name));
    return found;
  };
  EXPECT_EQ(
      findings("[General]\nAppName=Tool\nInstallDir=C:\\x<NUL>y\n[Files<NUL>]\n0=C:\\a\n[Files]\n0=C:\\b<"
               "NUL>\n1<NUL>=C:\\c\n2=C:\\d\n"),
      (std::multiset<std::string>{"3 text-nul", "4 text-nul", "7 text-nul", "8 text-nul"}));

  Text lines;
  std::string forty, forty_one;
  for (int line = 0; line < 40; ++line) forty += std::string(line == 0 ? "" : "%n") + "a line";
  forty_one = forty + "%nand one more";
  const std::string running(117 * 40, 'x');
  EXPECT_EQ(findings("[General]\nAppName=Tool\n[Messages]\n1=" + forty + "\n"), std::multiset<std::string>{});
  EXPECT_EQ(findings("[General]\nAppName=Tool\n[Messages]\n1=" + forty_one + "\n"),
            (std::multiset<std::string>{"4 message-too-long"}));
  EXPECT_EQ(findings("[General]\nAppName=Tool\n[Messages]\n9=" + running + "\n0=" + running + "\n"),
            (std::multiset<std::string>{"4 message-too-long"}));
}
