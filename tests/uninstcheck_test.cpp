// The checker for configuration files over the simulated Windows: the
// findings each mistake gives (severity, line, code), a clean file with
// none, the JSON document, damaged input, and what an entry reads as.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim_fixture.h"
#include "tools/uninstcheck/checker.h"
#include "tools/uninstcheck/no_machine.h"
#include "tools/uninstcheck/output.h"

namespace {

constexpr char16_t kPath[] = u"C:\\Setup\\Uninstall.ini";
constexpr char kGeneral[] = "[General]\nAppName=Tool\n";  // lines 1 and 2

// "line severity code", for readable comparisons.
std::string Key(int line, Severity severity, std::string_view code) {
  return std::to_string(line) + " " + std::string(SeverityName(severity)) + " " + std::string(code);
}

std::multiset<std::string> FindingKeys(const Report& report) {
  std::multiset<std::string> keys;
  for (const Finding& finding : report.findings)
    keys.insert(Key(finding.line, finding.severity(), KindOf(finding.reason.code).name));
  return keys;
}

std::string Describe(const Report& report) {
  std::string text;
  for (const Finding& finding : report.findings) text += FindingLine(report, finding) + "\n";
  return text;
}

const Phase& PhaseNamed(const Report& report, TextView name) {
  for (const Phase& phase : report.phases)
    if (phase.name == name) return phase;
  throw std::runtime_error("no phase " + U8(name));
}

}  // namespace

class UninstcheckTest : public SimTest {
 protected:
  Report CheckBytes(const std::string& bytes) {
    sim.AddFile(kPath, bytes);
    CheckOptions options;
    options.machine = &nothing;
    return CheckConfiguration(kPath, options);
  }

  NoMachine nothing;
};

struct BrokenCase {
  const char* name;
  std::string text;
  std::vector<std::string> findings;  // Key()s, every finding the file must give
};

TEST_F(UninstcheckTest, EachMistakeGivesItsFindings) {
  const auto W = [](int line, const char* code) { return Key(line, Severity::Warning, code); };
  const auto E = [](int line, const char* code) { return Key(line, Severity::Error, code); };
  const auto N = [](int line, const char* code) { return Key(line, Severity::Note, code); };
  const std::string g = kGeneral;
  const BrokenCase cases[] = {
      {"no AppName", "[General]\nAppVersion=1\n", {E(0, "no-app-name")}},
      {"empty AppName", "[General]\nAppName=\n", {E(2, "no-app-name")}},
      {"AppName without =", "[General]\nAppName\n", {W(2, "key-without-equals"), E(2, "no-app-name")}},
      {"no section", "AppName=Tool\n", {W(1, "before-first-section"), E(0, "no-app-name")}},
      {"lines before the first section", "; c\nstray\n\n" + g, {W(2, "before-first-section")}},
      {"truth value", g + "x64=true\nUninstallFull=yes\n", {W(3, "truth-value"), W(4, "truth-value")}},
      {"repeated section", g + "[General]\nAppName=Other\n", {W(3, "repeated-section")}},
      {"repeated key", g + "AppName=Other\n", {W(3, "repeated-key")}},
      {"unknown key", g + "UninstalFull=1\n", {W(3, "unknown-key")}},
      {"unknown section", g + "[File]\n0=C:\\a\n", {W(3, "unknown-section")}},
      {"unused message", g + "[Messages]\n8=x\n", {N(4, "unused-message")}},
      {"last key no number",
       g + "[Files]\n0=C:\\a\nlist=C:\\b\n",
       {W(5, "list-key-not-index"), W(5, "list-bound-not-number")}},
      {"bound far beyond", g + "[Files]\n0=C:\\a\n2000000=C:\\b\n", {W(5, "list-bound-far")}},
      {"negative bound",
       g + "[Files]\n0=C:\\a\n-1=C:\\b\n",
       {W(4, "list-key-beyond-bound"), W(5, "list-key-not-index"), W(5, "list-bound-negative")}},
      {"key beyond the bound", g + "[Files]\n5=C:\\a\n1=C:\\b\n", {W(4, "list-key-beyond-bound")}},
      {"leading zero", g + "[Files]\n01=C:\\a\n1=C:\\b\n", {W(4, "list-key-not-index")}},
      {"empty entry", g + "[Files]\n0=\n1=C:\\b\n", {N(4, "empty-entry")}},
      {"view code", g + "[RegistryKeys]\n0=dHKEY_CURRENT_USER\\Software\\V\n", {W(4, "registry-view-code")}},
      {"root name", g + "[RegistryKeys]\n0=DHKCU\\Software\\V\n", {W(4, "registry-root")}},
      {"view code missing before a short root",
       g + "[RegistryKeys]\n0=HKLM\\Software\\Vendor\n",
       {W(4, "registry-view-code-missing")}},
      {"view code missing before a long root, and before a short one of a value",
       g + "[RegistryKeys]\n0=hkey_current_user\\Software\\V\n[RegistryValues]\n0=HKCU\\Software\\V*?Last\n",
       {W(4, "registry-view-code-missing"), W(6, "registry-view-code-missing")}},
      {"a root the program does not know, without view code",
       g + "[RegistryKeys]\n0=HKEY_CURRENT_CONFIG\\Software\\V\n",
       {W(4, "registry-view-code")}},
      {"no backslash", g + "[RegistryKeys]\n0=DHKEY_CURRENT_USER\n", {W(4, "registry-no-backslash")}},
      {"empty name",
       g + "[RegistryKeys]\n0=DHKEY_CURRENT_USER\\Software\\\\V\n",
       {W(4, "registry-empty-name")}},
      {"protected key",
       g + "[RegistryKeys]\n0=DHKEY_LOCAL_MACHINE\\SOFTWARE\\\n",
       {W(4, "registry-protected-key")}},
      {"protected key deep below Windows' own, beside a program's registration that goes",
       g + "[RegistryKeys]\n0=DHKEY_CLASSES_ROOT\\exefile\\shell\\open\\command\n"
           "1=DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool\n",
       {W(4, "registry-protected-key")}},
      {"value without separator",
       g + "[RegistryValues]\n0=DHKEY_CURRENT_USER\\Software\\V\n",
       {W(4, "registry-value-separator")}},
      {"environment short", g + "[Environment]\n0=DS\n", {W(4, "environment-short")}},
      {"environment operation", g + "[Environment]\n0=dSVAR\n", {W(4, "environment-operation")}},
      {"environment separator", g + "[Environment]\n0=WSVAR\n", {W(4, "environment-separator")}},
      {"scope letter forgotten",
       g + "[Environment]\n0=UPATH*?C:\\App\\bin\n1=DPath\n",
       {W(4, "environment-scope"), W(5, "environment-scope")}},
      {"scope letter in lower case", g + "[Environment]\n0=DsTOOL_HOME\n", {W(4, "environment-scope")}},
      {"scope letter forgotten in an entry passed over anyway",
       g + "[Environment]\n0=WPATH\n",
       {W(4, "environment-separator")}},
      {"windows variable",
       g + "[Environment]\n0=DSpath\n1=USPATH*?C:\\App\n",
       {W(4, "environment-windows-variable")}},
      {"INI value fields", g + "[INIValues]\n0=C:\\a.ini*?S\n", {W(4, "ini-value-fields")}},
      {"assembly without tool", g + "[.NET-Assembly]\n0=C:\\a.dll\n", {W(3, "assembly-without-tool")}},
      {"command fields",
       g + "[ExecBeforeUninstall]\n0=C:\\a.exe*?/s*?HIDE*?YES*?\n",
       {W(4, "command-fields")}},
      {"show and yes fields",
       g + "[ExecBeforeUninstall]\n0=C:\\a.exe*?/s*?hidden*?Y*?true\n",
       {W(4, "show-keyword"), W(4, "yes-field"), W(4, "yes-field")}},
      {"condition too short",
       g + "[ExecBeforeUninstall]\n0=IF a=a*?MSG()*?*?*?NO\n",
       {W(4, "conditional-form")}},
      {"no such action",
       g + "[ExecBeforeUninstall]\n0=IF a=a*?IFMSGW(x) C:\\a.exe*?*?*?NO\n",
       {W(4, "conditional-action")}},
      {"question without second field",
       g + "[ExecBeforeUninstall]\n0=IFMSGH(Stop now?)*?*?*?*?NO\n",
       {W(4, "question-form")}},
      {"verb without argument",
       g + "[ExecBeforeUninstall]\n0=SetCurrentDir*?*?*?*?NO\n",
       {W(4, "verb-argument")}},
      {"stop after the removal",
       g + "[ExecAfterUninstall]\n0=IF a=a*?HALT(Too late)*?*?*?NO\n",
       {W(4, "stop-after-removal")}},
      {"placeholder case", g + "[Messages]\n1=Remove <appname>?\n", {W(4, "placeholder-case")}},
      {"names that cmd reads in the settings command",
       "[General]\nAppName=Tom & Jerry\nAppVersion=100%\n"
       "UninstallSettingsCommand=\"C:\\App\\clean.exe\" \"<AppName>\" %S <AppNameVersion> <ExitCode>\n"
       "[Messages]\n7=Remove the settings?\n",
       {W(4, "placeholder-cmd-characters"), W(4, "placeholder-cmd-characters"),
        W(4, "placeholder-cmd-characters")}},
      {"a plain name in the settings command",
       g + "UninstallSettingsCommand=del \"%APPDATA%\\<AppName>\"\n[Messages]\n7=Remove the settings?\n",
       {}},
      {"empty settings question", g + "UninstallSettingsCommand=del x\n", {N(3, "settings-question-empty")}},
      {"empty settings question, silent", g + "SilentMode=1\nUninstallSettingsCommand=del x\n", {}},
      {"placeholder in parameters",
       g + "[ExecBeforeUninstall]\n0=C:\\a.exe*?/name=%s*?*?*?NO\n",
       {W(4, "placeholder-in-parameters")}},
      {"placeholder in a path", g + "[Files]\n0=C:\\<AppName>\\a.txt\n", {W(4, "placeholder-not-expanded")}},
      {"a name that is no placeholder, in a path",
       g + "[Files]\n0=<InstallDir>\\readme.txt\n1=C:\\App\\<Version>\\a.txt\n"
           "[Folders]\n0=<InstallDir>\\bin\n",
       {W(4, "placeholder-in-path"), W(5, "placeholder-in-path"), W(7, "placeholder-in-path")}},
      {"a variable at the start of a path",
       g + "[Files]\n0=%ProgramFiles%\\Tool\\readme.txt\n1=%%\\a.txt\n2=C:\\100%\\a%b%.txt\n",
       {W(4, "placeholder-in-path"), W(5, "relative-path")}},
      {"placeholders that start a path",
       g + "[Files]\n0=<AppName>\\a.txt\n1=<>\\a.txt\n",
       {W(4, "placeholder-not-expanded"), W(5, "relative-path")}},
      {"no placeholder in a component's file or another INI file",
       g + "[ActiveX]\n0=<InstallDir>\\a.dll\n[INIValues]\n0=<CommonAppData>\\v.ini*?<AppName>*?K\n",
       {W(4, "placeholder-in-path"), W(6, "placeholder-in-path"), W(6, "placeholder-not-expanded")}},
      {"wildcards",
       g + "[Files]\n0=C:\\App\\*.log\n1=C:\\App\\data?.bin\n2=\\\\?\\C:\\App\\a.txt\n"
           "3=\\??\\C:\\App\\b.txt\n[Folders]\n0=C:\\App\\cache*\n",
       // The "?" of the long-path prefixes is none.
       {W(4, "path-wildcard"), W(5, "path-wildcard"), W(7, "relative-path"), W(9, "path-wildcard")}},
      {"relative path", g + "[Files]\n0=a.txt\n", {W(4, "relative-path")}},
      {"parameters lost", g + "[ExecBeforeUninstall]\n0=msiexec*?/x {1}*?*?*?NO\n", {W(4, "relative-path")}},
      {"own file", g + "[Files]\n0=C:\\App\\Uninstall.exe\n", {N(4, "own-file")}},
      {"own file in another spelling",
       g + "[Files]\n0=C:\\App\\sub\\..\\UNINSTALL.INI. \n",
       {N(4, "own-file")}},
      {"installation folder listed",
       g + "InstallDir=C:\\App\n[Folders]\n0=C:\\app\n",
       {N(5, "install-dir-listed")}},
      {"trailing backslash",
       g + "InstallDir=C:\\App\n[Folders]\n0=C:\\App\\\n",
       {W(5, "folder-trailing-backslash")}},
      {"full removal of the own folder", g + "UninstallFull=1\n", {W(3, "full-removal-own-folder")}},
      {"drive root", g + "UninstallFull=1\nInstallDir=C:\\\n", {E(4, "tree-refused")}},
      {"drive root in another spelling",
       g + "UninstallFull=1\nInstallDir=D:\n",
       {W(4, "relative-path"), E(4, "tree-refused")}},
      {"share root", g + "UninstallFull=1\nInstallDir=\\\\server\\share\\\n", {E(4, "tree-refused")}},
      {"root through a name and dots",
       g + "UninstallFull=1\nInstallDir=C:\\Windows\\..\\.\n",
       {E(4, "tree-refused")}},
      {"root with the long-path prefix",
       g + "UninstallFull=1\nInstallDir=\\\\?\\C:\\\n",
       {E(4, "tree-refused")}},
      {"known folder", g + "UninstallFull=1\nInstallDir=C:\\Program Files\n", {W(4, "known-folder")}},
      {"a user's documents",
       g + "UninstallFull=1\nInstallDir=c:\\users\\ann\\documents\n",
       {W(4, "known-folder")}},
      {"program group outside",
       g + "UninstallFull=1\nInstallDir=C:\\App\nProgramGroupDir=D:\\Shortcuts\\Tool\n",
       {W(5, "program-group-outside")}},
  };
  for (const BrokenCase& c : cases) {
    const Report report = CheckBytes(c.text);
    EXPECT_EQ(FindingKeys(report), std::multiset<std::string>(c.findings.begin(), c.findings.end()))
        << c.name << "\n"
        << Describe(report);
  }
}

// A hint names what the entry will do, or what was meant.
TEST_F(UninstcheckTest, HintsNameWhatAnEntryDoesOrMeant) {
  const std::string file = U8(kPath);
  const struct {
    std::string text;
    std::string findings;
  } cases[] = {
      {"[General]\nAppName=Tool\n[Environment]\n0=UPATH*?C:\\App\\bin\n",
       file + ":4: warning: scope letter 'P' is not S or U (upper case), and the name starts after it: this "
              "entry touches the variable \"ATH\", in the system's environment when [General] Admin=1 and in "
              "the user's otherwise (here the user's) [environment-scope]\n"},
      {"[General]\nAppName=Tool\nAdmin=1\n[Environment]\n0=DsTOOL_HOME\n",
       file + ":5: warning: scope letter 's' is not S or U (upper case), and the name starts after it: this "
              "entry touches the variable \"TOOL_HOME\", in the system's environment when [General] Admin=1 "
              "and in "
              "the user's otherwise (here the system's) [environment-scope]\n"},
      {"[General]\nAppName=Tool\n[RegistryValues]\n0=hklm\\Software\\Vendor*?Last\n",
       file + ":4: warning: passed over: the view code is missing: an entry starts with D, 3 or 6, then the "
              "root in its long form, as in \"DHKEY_LOCAL_MACHINE\\Software\\Vendor*?Last\" "
              "[registry-view-code-missing]\n"},
      {"[General]\nAppName=Tool\n[Folders]\n0=C:\\App\\?\n",
       file + ":4: warning: \"C:\\App\\?\" holds \"?\", a wildcard the program does not expand: no file or "
              "folder has such a name, so this entry never removes anything; list each one by its full path "
              "[path-wildcard]\n"},
      {"[General]\nAppName=Tool\n[Files]\n0=<InstallDir>\\readme.txt\n",
       file +
           ":4: warning: \"<InstallDir>\" is not replaced: the paths of this list take no placeholders and "
           "are used as written; name the installation folder (or the folder meant) in full, as in "
           "\"C:\\Program Files\\Vendor\\Tool\" [placeholder-in-path]\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(CheckBytes(c.text)), c.findings);
}

TEST_F(UninstcheckTest, ACleanConfigurationGivesNoFinding) {
  const Report report = CheckBytes(
      "; Demo Tool\r\n"
      "[General]\r\nAppName=Demo Tool\r\nAppVersion=1.4\r\nInstallDir=C:\\Program Files\\Demo Tool\r\n"
      "x64=1\r\nMainExe=C:\\Program Files\\Demo Tool\\demo.exe\r\nCloseMainExe=1\r\nUninstallFull=1\r\n"
      "RegAsmExe=C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\RegAsm.exe\r\n"
      "[Messages]\r\n1=Remove <AppName> %s?\r\n4=%s is running.\r\n9=These files stay:\r\n"
      "[ExecBeforeUninstall]\r\n"
      "0=C:\\Program Files\\Demo Tool\\cleanup.exe*?/all \"<AppName>\"*?HIDE*?YES*?NO\r\n"
      "1=IF <ExitCode>=3*?HALT(Removal failed.)*?NORMAL*?NO*?NO\r\n"
      "2=IFMSGH(Stop the removal of <AppName>?)*?stop*?NORMAL*?NO*?NO\r\n"
      "[Environment]\r\n0=USPATH*?C:\\Program Files\\Demo Tool\\bin\r\n1=DUDEMO_HOME\r\n"
      "[.NET-Assembly]\r\n0=C:\\Program Files\\Demo Tool\\demo.dll\r\n"
      "[INIValues]\r\n0=C:\\ProgramData\\Vendor\\shared.ini*?Plugins*?Demo\r\n"
      "[Files]\r\n0=C:\\Program Files\\Demo Tool\\demo.exe\r\n1=C:\\Program Files\\Demo Tool\\readme.txt\r\n"
      "[RegistryKeys]\r\n0=DHKEY_LOCAL_MACHINE\\Software\\Demo Vendor\\Demo Tool\r\n"
      "[RegistryValues]\r\n0=DHKEY_CURRENT_USER\\Software\\Demo Vendor*?LastRun\r\n"
      "[Folders]\r\n0=C:\\Program Files\\Demo Tool\r\n1=C:\\Program Files\\Demo Tool\\bin\r\n"
      "[ExecAfterUninstall]\r\n0=IF <ExitCode>=0*?MSG(Done.)*?NORMAL*?NO*?NO\r\n");
  // The installation folder listed in [Folders] is told as a note.
  EXPECT_EQ(FindingKeys(report), (std::multiset<std::string>{Key(34, Severity::Note, "install-dir-listed")}))
      << Describe(report);
  EXPECT_EQ(ExitCodeOf(report, /*strict=*/true), 0);
}

TEST_F(UninstcheckTest, EntriesReadAsTheProgramReadsThem) {
  const Report report = CheckBytes(
      "[General]\nAppName=Tool\nx64=1\n"
      "[RegistryKeys]\n0=6HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool\n1=dHKEY_LOCAL_"
      "MACHINE\\Software\\Vendor\n"
      "2=DHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\n"
      "[Environment]\n0=UUPATH*?C:\\App\\bin\n"
      "[ExecBeforeUninstall]\n0=IF <exitcode>=3*?HALT(Removal failed.)*?NORMAL*?NO*?NO\n"
      "1=IFMSG(Continue?)*?X86[C:\\a.exe /s] X64[C:\\b.exe /s]*?*?*?NO\n"
      "[Folders]\n0=C:\\A\n1=C:\\A\\B\n");
  const Phase& keys = PhaseNamed(report, u"Registry keys");
  ASSERT_EQ(keys.entries.size(), 3u);
  EXPECT_EQ(keys.entries[0].reading,
            u"delete key HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool in the 64-bit view with all its subkeys "
            u"and values");
  EXPECT_EQ(keys.entries[1].reading, u"passed over: view code 'd' is not D, 3 or 6");
  EXPECT_TRUE(keys.entries[1].passed_over);
  EXPECT_EQ(
      keys.entries[2].reading,
      u"passed over: HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
      u"Folders belongs to Windows and is never deleted; only a program's own key, or its entry in a list "
      u"where programs register, goes");
  EXPECT_TRUE(keys.entries[2].passed_over);
  EXPECT_EQ(PhaseNamed(report, u"Environment").entries[0].reading,
            u"remove C:\\App\\bin from the user's PATH");
  const Phase& commands = PhaseNamed(report, u"Commands before the removal");
  EXPECT_EQ(
      commands.entries[0].reading,
      u"if \"<ExitCode>\" equals \"3\": warn \"Removal failed.\" and stop the uninstall before anything is "
      u"removed (exit code 1) (in a silent run without the box)");
  EXPECT_EQ(
      commands.entries[1].reading,
      u"ask \"Continue?\" (also in a silent run); on Yes on 32-bit Windows start \"C:\\a.exe\" with \"/s\" "
      u"(when no such file exists, the shell gets \"C:\\a.exe\" alone), on 64-bit Windows start "
      u"\"C:\\b.exe\" "
      u"with \"/s\" (when no such file exists, the shell gets \"C:\\b.exe\" alone)");
  // Downwards: the subfolder first.
  const Phase& folders = PhaseNamed(report, u"Folders");
  EXPECT_EQ(folders.walk, Walk::Downwards);
  ASSERT_EQ(folders.entries.size(), 2u);
  EXPECT_EQ(folders.entries[0].index, 1);
  EXPECT_EQ(folders.entries[1].index, 0);
}

// The redirection verbs are told with the state they leave from their entry
// on: x64=1 has it off for the removal, WOW64OFF keeps the state it finds,
// and WOW64ON hands that back, "on" when no WOW64OFF came before it in its
// stage (the second copy starts anew); the x64 line says that the verbs
// switch it meanwhile.
TEST_F(UninstcheckTest, RedirectionVerbsAreToldFromTheirEntryOn) {
  const std::string off = "WOW64OFF*?*?NORMAL*?NO*?NO\n";
  const std::string on = "WOW64ON*?*?NORMAL*?NO*?NO\n";
  const Text x64_alone =
      u"x64=1: entries with view code D use the 64-bit registry view, and file-system redirection is off "
      u"from "
      u"here to the end of the removal";
  const Text x64_with_verbs =
      u"x64=1: entries with view code D use the 64-bit registry view, and file-system redirection is "
      u"switched "
      u"off here and back on at the end of the removal; the WOW64OFF and WOW64ON entries switch it "
      u"meanwhile, "
      u"each from its entry on";
  const Text off_finding =
      u"on 64-bit Windows switch file-system redirection off, keeping the state it finds (";
  const Text tail_off = u" (on 32-bit Windows the shell is asked to open \"WOW64OFF\")";
  const Text tail_on = u" (on 32-bit Windows the shell is asked to open \"WOW64ON\")";
  struct Case {
    const char* name;
    std::string text;
    Text x64_step;
    std::vector<Text> start, before, after;  // the readings of each command list
  } cases[] = {
      {"x64=1, WOW64ON first",
       "x64=1\n[ExecBeforeUninstall]\n0=" + on + "[ExecAfterUninstall]\n0=" + off + "1=" + on,
       x64_with_verbs,
       {},
       {u"on 64-bit Windows switch file-system redirection back on: no WOW64OFF came before it; from here on "
        u"it is on" +
        tail_on},
       {off_finding + u"on) for a WOW64ON; from here on it is off" + tail_off,
        u"on 64-bit Windows switch file-system redirection back to the state the WOW64OFF of line 7 found; "
        u"from here on it is on" +
            tail_on}},
      {"x64=1, WOW64OFF first",
       "x64=1\n[ExecBeforeUninstall]\n0=" + off + "1=" + on,
       x64_with_verbs,
       {},
       {off_finding + u"off) for a WOW64ON; from here on it is off" + tail_off,
        u"on 64-bit Windows switch file-system redirection back to the state the WOW64OFF of line 5 found; "
        u"from here on it is off" +
            tail_on},
       {}},
      {"x64=0, the first stage's WOW64OFF stays there",
       "x64=0\n[ExecAtUninstallStart]\n0=" + off + "[ExecBeforeUninstall]\n0=" + on + "1=" + off,
       u"x64=0: entries with view code D use the program's own registry view",
       {off_finding +
        u"on) for a WOW64ON; from here on it is off in the first stage (the second copy starts "
        u"with it on)" +
        tail_off},
       {u"on 64-bit Windows switch file-system redirection back on: no WOW64OFF came before it; from here on "
        u"it is on" +
            tail_on,
        off_finding + u"on) for a WOW64ON; from here on it is off" + tail_off},
       {}},
      {"x64=1 without verbs", "x64=1\n[ExecBeforeUninstall]\n0=C:\\a.exe*?*?*?*?\n", x64_alone, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Report report = CheckBytes("[General]\nAppName=Tool\n" + c.text);
    const std::vector<Text>& settings = PhaseNamed(report, u"Run settings").steps;
    EXPECT_NE(std::find(settings.begin(), settings.end(), c.x64_step), settings.end())
        << U8(settings.empty() ? Text() : settings.back());
    const std::pair<const char16_t*, const std::vector<Text>*> lists[] = {
        {u"Start commands", &c.start},
        {u"Commands before the removal", &c.before},
        {u"Commands after the removal", &c.after}};
    for (const auto& [phase, readings] : lists) {
      if (readings->empty()) continue;
      std::vector<Text> found;
      for (const EntryReport& entry : PhaseNamed(report, phase).entries) found.push_back(entry.reading);
      EXPECT_EQ(found, *readings) << U8(phase);
    }
  }
}

TEST_F(UninstcheckTest, SettingsAreShownAsEachReaderTakesThem) {
  const Report report = CheckBytes("[General]\nAppName=Tool\nWaitForObject=0\n");
  std::vector<std::pair<Text, Text>> admin;
  for (const Setting& setting : report.settings) {
    if (setting.key == u"Admin") admin.emplace_back(setting.reader, setting.value);
    if (setting.key == u"WaitForObject") {
      EXPECT_EQ(setting.default_value, u"1");
      EXPECT_EQ(setting.value, u"0");
      EXPECT_EQ(setting.line, 3);
    }
  }
  EXPECT_EQ(admin, (std::vector<std::pair<Text, Text>>{{u"first stage (elevation)", u"1"},
                                                       {u"rights check", u"0"},
                                                       {u"environment scope", u"0"},
                                                       {u"RunOnce entry", u"1"}}));
}

TEST_F(UninstcheckTest, TheJsonDocumentHoldsTheReport) {
  const Report report =
      CheckBytes("[General]\nAppName=Tool\nx64=yes\n[RegistryKeys]\n0=XHKEY_CURRENT_USER\\S\n");
  const nlohmann::json json = nlohmann::json::parse(ReportJson(report));
  EXPECT_EQ(json["file"], U8(kPath));
  EXPECT_EQ(json["summary"]["warnings"], 2);
  EXPECT_EQ(json["summary"]["errors"], 0);
  ASSERT_EQ(json["findings"].size(), 2u);
  EXPECT_EQ(json["findings"][0]["line"], 3);
  EXPECT_EQ(json["findings"][0]["severity"], "warning");
  EXPECT_EQ(json["findings"][0]["code"], "truth-value");
  EXPECT_EQ(json["findings"][1]["code"], "registry-view-code");
  EXPECT_EQ(json["findings"][1]["text"], "passed over: view code 'X' is not D, 3 or 6");
  bool found = false;
  for (const auto& phase : json["phases"]) {
    if (phase["name"] != "Registry keys") continue;
    found = true;
    EXPECT_EQ(phase["section"], "RegistryKeys");
    EXPECT_EQ(phase["walk"], "upwards");
    EXPECT_EQ(phase["entries"][0]["line"], 5);
    EXPECT_EQ(phase["entries"][0]["passedOver"], true);
  }
  EXPECT_TRUE(found);
  const auto& x64 = json["settings"][3];
  EXPECT_EQ(x64["key"], "x64");
  EXPECT_EQ(x64["value"], "0");
}

TEST_F(UninstcheckTest, DamagedInputGivesFindingsNeverACrash) {
  std::string binary;
  for (int i = 0; i < 65536; ++i) binary.push_back(char((i * 7919 + i / 256) & 0xFF));
  const std::string long_line(100000, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    int exit_code;
  } cases[] = {
      {"binary", binary, 1},
      {"only a UTF-8 mark", "\xEF\xBB\xBF", 1},
      {"only a UTF-16 mark", "\xFF\xFE", 1},
      {"long lines",
       "[General]\nAppName=" + long_line + "\n[Files]\n0=" + long_line + "\n" + long_line + "\n", 0},
      {"odd-length UTF-16", Utf16LeBytes(u"[General]\r\nAppName=T\r\n") + "\x41", 0},
      {"empty", "", 1},
  };
  for (const Case& c : cases) {
    const Report report = CheckBytes(c.bytes);
    EXPECT_TRUE(report.readable) << c.name;
    EXPECT_FALSE(ReportText(report).empty()) << c.name;
    EXPECT_NO_THROW(nlohmann::json::parse(ReportJson(report))) << c.name;
    EXPECT_EQ(ExitCodeOf(report, false), c.exit_code) << c.name << "\n" << Describe(report);
  }
}

TEST_F(UninstcheckTest, AFileThatCannotBeReadIsBadInput) {
  sim.AddFile(kPath, "[General]\nAppName=Tool\n");
  sim.GetFile(kPath)->locked = true;
  CheckOptions options;
  const Report locked = CheckConfiguration(kPath, options);
  EXPECT_EQ(FindingKeys(locked), (std::multiset<std::string>{Key(0, Severity::Error, "file-unreadable")}));
  EXPECT_EQ(ExitCodeOf(locked, false), 2);
  const Report missing = CheckConfiguration(u"C:\\Setup\\Missing.ini", options);
  EXPECT_EQ(FindingKeys(missing), (std::multiset<std::string>{Key(0, Severity::Error, "file-not-found")}));
  EXPECT_EQ(ExitCodeOf(missing, false), 2);
}

// The last line counts each severity, a count of one without the plural.
TEST_F(UninstcheckTest, TheSummaryLineCountsEachSeverity) {
  const struct {
    std::string text;
    std::string summary;
  } cases[] = {
      {"[General]\nAppName=Tool\n", "0 errors, 0 warnings, 0 notes"},
      {"[General]\nx64=true\n[Files]\n0=\n1=C:\\b\n", "1 error, 1 warning, 1 note"},
      {"[General]\nAppName=Tool\nx64=true\nAltMethod=yes\n[Files]\n0=\n1=\n2=C:\\b\n",
       "0 errors, 2 warnings, 2 notes"},
  };
  for (const auto& c : cases) {
    const std::string text = ReportText(CheckBytes(c.text));
    EXPECT_TRUE(text.ends_with("\n" + c.summary + "\n")) << text;
  }
}

TEST_F(UninstcheckTest, StrictMakesWarningsFail) {
  const Report report = CheckBytes("[General]\nAppName=Tool\nx64=true\n");
  EXPECT_EQ(ExitCodeOf(report, false), 0);
  EXPECT_EQ(ExitCodeOf(report, true), 1);
}

TEST_F(UninstcheckTest, EveryKindHasOneRowWithItsOwnName) {
  std::set<std::string_view> names;
  for (size_t at = 0; at < FindingKinds().size(); ++at) {
    EXPECT_EQ(static_cast<size_t>(FindingKinds()[at].code), at);
    EXPECT_TRUE(names.insert(FindingKinds()[at].name).second) << FindingKinds()[at].name;
  }
}

TEST(UninstcheckReference, EveryCodeIsExplainedInTheConfigurationReference) {
  std::ifstream file(std::string(UNINSTALL_SOURCE_DIR) + "/docs/configuration.md");
  std::stringstream text;
  text << file.rdbuf();
  ASSERT_FALSE(text.str().empty());
  for (const FindingKind& kind : FindingKinds()) {
    const std::string row =
        "| `" + std::string(kind.name) + "` | " + std::string(SeverityName(kind.severity)) + " |";
    EXPECT_NE(text.str().find(row), std::string::npos) << row;
  }
}
