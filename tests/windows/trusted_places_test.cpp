// An elevated run (under Wine every run is one) acts only through places
// that other users cannot change. A path that reaches through a link another
// user could have made is passed over, whatever the entry would do with it:
// delete, rewrite, load or start what lies behind it. The rest of the run
// goes on as usual.
//
// The links are the run's own (scripts/run-e2e.sh): Unix links in the Wine
// prefix, which Windows programs see as folder links owned by the user, as a
// junction that a standard user made. They lead to folders that the run made
// for them alone; each test puts the files that must stay there.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "installation.h"
#include "process_start.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kGeneral[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";
// The class that e2e_comserver.dll registers (see comserver/e2e_comserver.cpp).
constexpr wchar_t kServerClassKey[] = L"CLSID\\{6F1D2A47-3C58-4E0B-9A21-5D7E3B8C4F10}";

// The links the run made and the folder of what they lead to.
struct Links {
  std::wstring folder;   // C:\quarvel-e2e-links
  std::wstring targets;  // C:\quarvel-e2e-others

  std::wstring Link(const wchar_t* name) const { return JoinPath(folder, name); }
  std::wstring Target(const wchar_t* name) const { return JoinPath(targets, name); }
};

std::optional<Links> PreparedLinks() {
  Links links{EnvironmentValue(L"E2E_LINKS"), EnvironmentValue(L"E2E_LINK_TARGETS")};
  if (links.folder.empty() || links.targets.empty()) return std::nullopt;
  return links;
}

constexpr char kNoLinks[] = "the run prepared no links (scripts/run-e2e.sh makes them)";

// A file of the test's own in the folder the "data" link leads to, and its
// path through the link.
struct BehindLink {
  std::wstring real;
  std::wstring throughLink;
};

BehindLink PlaceBehindLink(const Links& links, const wchar_t* name) {
  return {JoinPath(links.Target(L"data"), name), JoinPath(links.Link(L"data"), name)};
}

// Checks that the file is seen through the link: else the test tells nothing.
void ExpectSeenThroughLink(const BehindLink& file) {
  if (!Machine::FileExists(file.throughLink))
    throw HarnessError("the link does not lead to " + Utf8(file.real) + ": " + Utf8(file.throughLink));
}

// The result a line of the log gives for a path that reaches through the
// link.
std::string PassedOverThrough(const std::wstring& link) {
  return "passed over: reaches through a link that another user could have made: \"" + Utf8(link) +
         "\" [untrusted-link]";
}

// --- The log ------------------------------------------------------------------------------

struct LogRow {
  std::string stage;
  std::string phase;
  std::string action;
  std::wstring target;
  std::string result;
};

std::string Describe(const LogRow& row) {
  return row.stage + " " + row.phase + " | " + row.action + " | " + Utf8(row.target) + " | " + row.result;
}

std::string Describe(const std::vector<LogRow>& rows) {
  std::string text;
  for (const LogRow& row : rows) text += Describe(row) + "\n";
  return text;
}

// The lines after the header, each of seven fields separated by tabs.
std::vector<LogRow> ReadLog(const std::wstring& path) {
  std::vector<LogRow> rows;
  const std::optional<std::string> bytes = Machine::ReadBytes(path);
  if (!bytes) {
    ADD_FAILURE() << "no log at " << Utf8(path);
    return rows;
  }
  size_t begin = bytes->find("\r\n");
  while (begin != std::string::npos && begin + 2 < bytes->size()) {
    begin += 2;
    const size_t end = bytes->find("\r\n", begin);
    const std::string line = bytes->substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
      const size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    if (fields.size() == 7)
      rows.push_back({fields[1], fields[2], fields[4], Wide(fields[5]), fields[6]});
    else
      ADD_FAILURE() << "not seven fields: " << line;
    begin = end;
  }
  return rows;
}

// The results of the lines whose target starts with `path`, in any letter
// case.
std::vector<std::string> ResultsFor(const std::vector<LogRow>& rows, const std::wstring& path) {
  std::vector<std::string> results;
  for (const LogRow& row : rows)
    if (row.target.size() >= path.size() && SameTextIgnoringCase(row.target.substr(0, path.size()), path))
      results.push_back(row.result);
  return results;
}

struct LoggedRun {
  RunResult result;
  std::vector<LogRow> rows;
};

// The deployment tool's run: silent, waited for, with a log.
LoggedRun RunWithLog(const Installation& installation, RunOptions options = {}) {
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");
  options.arguments = L"/S /WAIT \"/LOG=" + log + L"\"";
  LoggedRun run;
  run.result = RunUninstall(installation, options);
  run.rows = ReadLog(log);
  return run;
}

}  // namespace

// --- Files -----------------------------------------------------------------------------------

// A listed file whose folder on the way is the link stays; the installation's
// own listed file goes as before.
TEST(TrustedPlaces, AFileReachedThroughALinkStaysAndTheRestOfTheRunGoesOn) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  Installation installation;
  const BehindLink victim = PlaceBehindLink(*links, L"files victim.txt");
  installation.WriteFile(victim.real, L"another user's file");
  ExpectSeenThroughLink(victim);
  installation.WriteFile(L"listed.txt", L"x");
  installation.WriteConfig(kGeneral +
                           ListSection(L"Files", {victim.throughLink, installation.PathOf(L"listed.txt")}));

  const LoggedRun run = RunWithLog(installation);

  EXPECT_EQ(run.result.exitCode, 0u) << Describe(run.result);
  EXPECT_EQ(Machine::ReadBytes(victim.real), std::string("another user's file"));
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"listed.txt")));
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
  EXPECT_EQ(ResultsFor(run.rows, victim.throughLink),
            std::vector<std::string>{PassedOverThrough(links->Link(L"data"))})
      << Describe(run.rows);
  EXPECT_EQ(ResultsFor(run.rows, installation.PathOf(L"listed.txt")), std::vector<std::string>{"done"})
      << Describe(run.rows);
}

// --- Folders ---------------------------------------------------------------------------------

// [Folders] naming a link: the folder it leads to stays, an empty one (which
// a removal of the link's path takes with it under Wine) or one holding a
// file; the installation's own empty folder goes. The link itself goes only
// as a link, where the system can remove one so (Windows, not Wine); else it
// is passed over.
TEST(TrustedPlaces, AListedLinkMayGoButNotWhatItLeadsTo) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  Installation installation;
  const BehindLink victim = PlaceBehindLink(*links, L"folders victim.txt");
  installation.WriteFile(victim.real, L"another user's file");
  ExpectSeenThroughLink(victim);
  ASSERT_TRUE(Machine::FolderExists(links->Target(L"empty")));
  ASSERT_EQ(Machine::FolderEntries(links->Target(L"empty")), std::vector<std::wstring>{});
  installation.CreateFolder(L"empty");
  installation.WriteConfig(kGeneral + ListSection(L"Folders", {links->Link(L"empty"), links->Link(L"data"),
                                                               installation.PathOf(L"empty")}));

  const LoggedRun run = RunWithLog(installation);

  EXPECT_EQ(run.result.exitCode, 0u) << Describe(run.result);
  EXPECT_TRUE(Machine::FolderExists(links->Target(L"empty")));
  EXPECT_EQ(Machine::ReadBytes(victim.real), std::string("another user's file"));
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"empty")));
  for (const wchar_t* name : {L"empty", L"data"}) {
    const std::vector<std::string> results = ResultsFor(run.rows, links->Link(name));
    ASSERT_EQ(results.size(), 1u) << Utf8(name) << "\n" << Describe(run.rows);
    if (Machine::PathExists(links->Link(name)))
      EXPECT_TRUE(results[0].starts_with("passed over: ")) << Utf8(name) << ": " << results[0];
    else
      EXPECT_EQ(results[0], "done") << Utf8(name);
  }
}

// --- The whole installation folder ----------------------------------------------------------------

// UninstallFull with a link inside the tree (the run's "full-removal"
// folder): the tree's own files go, what the link leads to keeps its files,
// also after the script that runs when the program has exited. Under Wine a
// link cannot be removed as a link, so the link itself may stay, and with it
// the folder that holds it.
TEST(TrustedPlaces, ALinkInsideATreeRemovedWholeKeepsWhatItLeadsTo) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  Installation installation;
  const std::wstring tree = links->Link(L"full-removal");
  const std::wstring kept = JoinPath(links->Target(L"full-removal"), L"kept.txt");
  installation.WriteFile(kept, L"another user's file");
  if (!Machine::FileExists(JoinPath(tree, L"shared\\kept.txt")))
    throw HarnessError("the link " + Utf8(tree) + "\\shared does not lead to " + Utf8(kept));
  installation.WriteFile(JoinPath(tree, L"tool.dat"), L"x");
  installation.WriteFile(JoinPath(tree, L"bin\\tool.dll"), L"x");
  installation.WriteConfig(kGeneral + std::wstring(L"UninstallFull=1\r\nInstallDir=") + tree + L"\r\n");

  const LoggedRun run = RunWithLog(installation);

  EXPECT_EQ(run.result.exitCode, 0u) << Describe(run.result);
  EXPECT_EQ(Machine::ReadBytes(kept), std::string("another user's file")) << Describe(run.rows);
  EXPECT_TRUE(Machine::FolderExists(links->Target(L"full-removal")));
  EXPECT_FALSE(Machine::PathExists(JoinPath(tree, L"tool.dat"))) << Describe(run.rows);
  EXPECT_FALSE(Machine::PathExists(JoinPath(tree, L"bin"))) << Describe(run.rows);
  if (Machine::PathExists(tree)) {
    EXPECT_EQ(Machine::FolderEntries(tree), std::vector<std::wstring>{L"shared"});
  }
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
}

// --- Components ---------------------------------------------------------------------------

// An INI file behind the link is neither read for the value nor rewritten.
TEST(TrustedPlaces, AnIniFileReachedThroughALinkKeepsEveryByte) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  Installation installation;
  const BehindLink victim = PlaceBehindLink(*links, L"ini victim.ini");
  const std::string bytes = "[Tool]\r\nHome=C:\\Tool\r\nKeep=y\r\n";
  installation.WriteBytes(victim.real, bytes);
  ExpectSeenThroughLink(victim);
  const std::wstring own = installation.PathOf(L"own.ini");
  installation.WriteFile(own, L"[Tool]\r\nHome=C:\\Tool\r\nKeep=y\r\n");
  installation.WriteConfig(
      kGeneral + ListSection(L"INIValues", {victim.throughLink + L"*?Tool*?Home", own + L"*?Tool*?Home"}));
  const std::vector<std::wstring> besideBefore = Machine::FolderEntries(links->Target(L"data"));

  const LoggedRun run = RunWithLog(installation);

  EXPECT_EQ(run.result.exitCode, 0u) << Describe(run.result);
  EXPECT_EQ(Machine::ReadBytes(victim.real), bytes);
  EXPECT_EQ(Machine::FolderEntries(links->Target(L"data")), besideBefore) << "no temporary file beside it";
  EXPECT_EQ(Machine::ReadBytes(own), std::string("[Tool]\r\nKeep=y\r\n"));
  EXPECT_EQ(ResultsFor(run.rows, victim.throughLink),
            std::vector<std::string>{PassedOverThrough(links->Link(L"data"))})
      << Describe(run.rows);
}

// A COM server behind the link is not handed to regsvr32: nothing loads it,
// so its unregistration neither runs nor removes its class.
TEST(TrustedPlaces, AComServerReachedThroughALinkIsNotLoaded) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  Installation installation;
  const BehindLink server = PlaceBehindLink(*links, L"com victim.dll");
  installation.CopyFileFrom(NextToTestProgram(L"e2e_comserver.dll"), server.real);
  ExpectSeenThroughLink(server);
  installation.SetValue(Root::ClassesRoot, View::Default, kServerClassKey + std::wstring(L"\\InprocServer32"),
                        L"", RegValue::String(server.throughLink));
  installation.WriteConfig(kGeneral + ListSection(L"ActiveX", {server.throughLink}));
  const std::wstring mark = JoinPath(installation.Scratch(), L"unregistered.txt");
  RunOptions options;
  options.environment = {{L"E2E_COM_MARK", mark}};

  const LoggedRun run = RunWithLog(installation, options);

  EXPECT_EQ(run.result.exitCode, 0u) << Describe(run.result);
  EXPECT_FALSE(Machine::PathExists(mark)) << "DllUnregisterServer ran";
  EXPECT_TRUE(Machine::KeyExists(Root::ClassesRoot, View::Default, kServerClassKey));
  for (const ProcessRecord& process : run.result.processes)
    EXPECT_FALSE(SameTextIgnoringCase(process.exeName, L"regsvr32.exe")) << Describe(run.result);
  EXPECT_TRUE(Machine::FileExists(server.real));
  EXPECT_EQ(ResultsFor(run.rows, server.throughLink),
            std::vector<std::string>{PassedOverThrough(links->Link(L"data"))})
      << Describe(run.rows);
}

// A font file behind the link is not taken out of the font table: the run
// does not touch it.
TEST(TrustedPlaces, AFontReachedThroughALinkIsNotLoaded) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  Installation installation;
  const BehindLink font = PlaceBehindLink(*links, L"font victim.ttf");
  installation.WriteBytes(font.real, "another user's font");
  ExpectSeenThroughLink(font);
  installation.WriteConfig(kGeneral + ListSection(L"Fonts", {font.throughLink}));

  const LoggedRun run = RunWithLog(installation);

  EXPECT_EQ(run.result.exitCode, 0u) << Describe(run.result);
  EXPECT_EQ(Machine::ReadBytes(font.real), std::string("another user's font"));
  EXPECT_EQ(ResultsFor(run.rows, font.throughLink),
            std::vector<std::string>{PassedOverThrough(links->Link(L"data"))})
      << Describe(run.rows);
}

// --- The run's own files ---------------------------------------------------------------------

namespace {

constexpr wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr wchar_t kRunOnceValue[] = L"Uninstall Tool";

// The temporary folder the run prepared with links to files at the names an
// elevated run writes its files under: the leftovers script's, and today's
// default log of the application "Tool"; and the files they lead to.
struct UserTemp {
  std::wstring folder;
  std::wstring leftoversScript;  // the link
  std::wstring leftoversTarget;
  std::wstring defaultLog;  // the link
  std::wstring defaultLogTarget;
};

UserTemp PreparedUserTemp(const Links& links) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t date[16] = {};
  swprintf(date, 16, L"%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
  UserTemp temp{links.Link(L"user-temp"), JoinPath(links.Link(L"user-temp"), L"ZephList.bat"),
                links.Target(L"leftovers-script-target.txt"),
                JoinPath(links.Link(L"user-temp"), std::wstring(L"Uninstall Tool ") + date + L".log"),
                links.Target(L"default-log-target.txt")};
  // Under Wine a link to a file reads as the file it leads to.
  for (const auto& [link, target] : {std::pair{temp.leftoversScript, temp.leftoversTarget},
                                     std::pair{temp.defaultLog, temp.defaultLogTarget}})
    if (!Machine::FileExists(target) || Machine::ReadBytes(link) != Machine::ReadBytes(target))
      throw HarnessError("the run prepared no link " + Utf8(link) + " to " + Utf8(target));
  return temp;
}

// The default log in the temporary folder `temp`; empty when there is none.
std::wstring DefaultLogIn(const std::wstring& temp) {
  for (const std::wstring& name : Machine::FolderEntries(temp))
    if (name.starts_with(L"Uninstall Tool ") && name.ends_with(L".log")) return JoinPath(temp, name);
  return L"";
}

}  // namespace

// The log an elevated run writes is a write like any other: named through
// the link, it goes to the default file, whose first line says why, and the
// file behind the link keeps every byte. The run is the one it would be.
TEST(TrustedPlaces, ALogNamedThroughALinkGoesToTheDefaultFile) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  Installation installation;
  const BehindLink victim = PlaceBehindLink(*links, L"log victim.txt");
  installation.WriteFile(victim.real, L"another user's file");
  ExpectSeenThroughLink(victim);
  installation.WriteFile(L"listed.txt", L"x");
  installation.WriteConfig(kGeneral + ListSection(L"Files", {installation.PathOf(L"listed.txt")}));
  RunOptions options;
  options.arguments = L"/S /WAIT \"/LOG=" + victim.throughLink + L"\"";

  const RunResult run = RunUninstall(installation, options);

  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_EQ(Machine::ReadBytes(victim.real), std::string("another user's file"));
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"listed.txt")));
  const std::wstring log = DefaultLogIn(installation.TempFolder());
  ASSERT_FALSE(log.empty()) << "no default log";
  const std::vector<LogRow> rows = ReadLog(log);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].action, "open log") << Describe(rows);
  EXPECT_EQ(rows[0].target, victim.throughLink);
  EXPECT_EQ(rows[0].result, "refused: reaches through a link that another user could have made: \"" +
                                Utf8(links->Link(L"data")) +
                                "\" [untrusted-link]; the log is written to this file instead");
  EXPECT_EQ(rows.back().result, "exit code 0: the second copy's exit code") << Describe(rows);
}

// /LOG alone, where the default file is a link to another file (a Unix link,
// which reads as that file): neither stage appends to what it leads to, which
// even begins like a log; the run goes on without a log.
TEST(TrustedPlaces, ADefaultLogThatIsALinkToAFileTakesNoLine) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  const UserTemp temp = PreparedUserTemp(*links);
  Installation installation;
  installation.WriteFile(L"listed.txt", L"x");
  installation.WriteConfig(kGeneral + ListSection(L"Files", {installation.PathOf(L"listed.txt")}));
  const std::optional<std::string> before = Machine::ReadBytes(temp.defaultLogTarget);
  const std::vector<std::wstring> entries = Machine::FolderEntries(temp.folder);
  RunOptions options;
  options.arguments = L"/S /WAIT /LOG";
  options.environment = {{L"TEMP", temp.folder}, {L"TMP", temp.folder}};

  const RunResult run = RunUninstall(installation, options);

  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"listed.txt")));
  EXPECT_EQ(Machine::ReadBytes(temp.defaultLogTarget), before);
  EXPECT_EQ(Machine::FolderEntries(temp.folder), entries);
}

// Admin=0 in an elevated run: the leftovers script that starts with the
// user's rights at the next logon is made new, never written into the link
// at its fixed name, which leads to another file. It goes to a folder of its
// own beside the name, which the RunOnce value names; a No deletes it and
// its folder, not what the link leads to. What stays: a running program
// (under a name without ".exe", which the run does not end), moved aside
// for the script, and a file this test holds open without delete sharing,
// which cannot be moved aside and which no line names.
class TrustedPlacesLeftovers : public ::testing::TestWithParam<int> {};

TEST_P(TrustedPlacesLeftovers, TheScriptForTheUsersRightsIsNotWrittenThroughALinkAtItsName) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  const UserTemp temp = PreparedUserTemp(*links);
  const int answer = GetParam();
  Installation installation;
  const RunningProgram running = installation.StartProgram(installation.PathOf(L"service.bin"));
  installation.WriteFile(L"held.txt", L"x");
  installation.LockFile(L"held.txt");
  installation.CreateKey(Root::CurrentUser, View::Default, kRunOnceKey);
  installation.RemoveValue(Root::CurrentUser, View::Default, kRunOnceKey, kRunOnceValue);
  installation.WriteConfig(kGeneral + std::wstring(L"Admin=0\r\n[Messages]\r\n9=These files stay:\r\n") +
                           ListSection(L"Files", {running.Path(), installation.PathOf(L"held.txt")}));
  const std::optional<std::string> before = Machine::ReadBytes(temp.leftoversTarget);
  const std::vector<std::wstring> entries = Machine::FolderEntries(temp.folder);
  RunOptions options;
  options.arguments = L"/T \"/LOG=" + JoinPath(installation.Scratch(), L"run.log") + L"\"";
  options.environment = {{L"TEMP", temp.folder}, {L"TMP", temp.folder}};
  options.answerer = [answer](const Box& box) -> std::optional<int> {
    if (box.text.starts_with(L"These files stay:")) return answer;
    if (box.text == L"Restart required.") return kNo;
    return std::nullopt;
  };

  const RunResult run = RunUninstall(installation, options);

  EXPECT_EQ(run.exitCode, 0u) << Describe(run);
  EXPECT_EQ(Machine::ReadBytes(temp.leftoversTarget), before);
  std::vector<std::wstring> made;
  for (const std::wstring& name : Machine::FolderEntries(temp.folder))
    if (std::find(entries.begin(), entries.end(), name) == entries.end())
      made.push_back(JoinPath(temp.folder, name));
  const std::vector<LogRow> rows = ReadLog(JoinPath(installation.Scratch(), L"run.log"));
  EXPECT_EQ(ResultsFor(rows, temp.leftoversScript),
            std::vector<std::string>{"something stands at its name: the script goes to a folder of its own"})
      << Describe(rows);
  std::vector<std::string> heldAside;
  for (const LogRow& row : rows)
    if (row.action == "move aside" && SameTextIgnoringCase(row.target, installation.PathOf(L"held.txt")))
      heldAside.push_back(row.result);
  ASSERT_EQ(heldAside.size(), 1u) << Describe(rows);
  EXPECT_TRUE(heldAside[0].starts_with("failed: 32 ")) << "a sharing violation: " << heldAside[0];
  const auto value = Machine::ReadValue(Root::CurrentUser, View::Default, kRunOnceKey, kRunOnceValue);
  if (answer == kNo) {
    EXPECT_EQ(made, std::vector<std::wstring>{}) << "the script and its folder went";
    EXPECT_FALSE(value.has_value());
    return;
  }
  ASSERT_EQ(made.size(), 1u);
  const std::wstring folder = made[0];
  const std::wstring script = JoinPath(folder, L"ZephList.bat");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->Text().value_or(L"(none)"), L"\"" + script + L"\"");
  // It deletes the running program under the name it was moved aside to,
  // and nothing by the locked file's name.
  const std::string body = Machine::ReadBytes(script).value_or("");
  EXPECT_NE(body.find("\\~Uninstall-"), std::string::npos) << body;
  EXPECT_EQ(body.find("service.bin"), std::string::npos) << body;
  EXPECT_EQ(body.find("held.txt"), std::string::npos) << body;
  // The next logon: the script deletes the program's file that is free by
  // then, and itself with its folder (Wine's cmd holds the script open to
  // its end, so the folder may stay, empty). The locked file, free as well,
  // stays.
  running.End();
  installation.UnlockFile(L"held.txt");
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring cmd = JoinPath(system, L"cmd.exe");
  StartedProcess logon = StartProcess(cmd, L"\"" + cmd + L"\" /q /c \"" + script + L"\"", nullptr, system);
  ASSERT_EQ(WaitForSingleObject(logon.process.Get(), 30000), WAIT_OBJECT_0);
  EXPECT_FALSE(Machine::PathExists(running.Path()));
  EXPECT_TRUE(Machine::FileExists(installation.PathOf(L"held.txt")));
  for (const std::wstring& name : Machine::FolderEntries(installation.Folder()))
    EXPECT_NE(name.rfind(L"~Uninstall-", 0), 0u) << Utf8(name);
  EXPECT_FALSE(Machine::PathExists(script));
  if (Machine::FolderExists(folder)) {
    EXPECT_EQ(Machine::FolderEntries(folder), std::vector<std::wstring>{});
    RemoveDirectoryW(LongForm(folder).c_str());
  }
  EXPECT_EQ(Machine::ReadBytes(temp.leftoversTarget), before);
}

INSTANTIATE_TEST_SUITE_P(TrustedPlaces, TrustedPlacesLeftovers, ::testing::Values(kYes, kNo),
                         [](const auto& test) { return std::string(test.param == kYes ? "Yes" : "No"); });

// --- Commands ---------------------------------------------------------------------------------

// The installation folder is a link another user could have made (the
// run's "empty", to a folder that must stay), listed in [Folders], with the
// full removal and without: the script that runs after the program has
// exited gets no line for it, which Wine's cmd would carry out on the empty
// folder behind the link, and that folder stays. Without the full removal
// the link is an entry like any other of [Folders].
class TrustedPlacesListedInstallDir : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(TrustedPlacesListedInstallDir, IsLeftToNoScript) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  Installation installation;
  const std::wstring link = links->Link(L"empty");
  ASSERT_EQ(Machine::FolderEntries(links->Target(L"empty")), std::vector<std::wstring>{});
  installation.WriteConfig(kGeneral + std::wstring(L"InstallDir=") + link + L"\r\n" + GetParam() +
                           ListSection(L"Folders", {link}));
  RunOptions options;
  std::optional<std::string> script;
  options.afterProgramExit = [&] { script = SelfRemovalScriptBody(installation); };

  const LoggedRun run = RunWithLog(installation, options);

  EXPECT_EQ(run.result.exitCode, 0u) << Describe(run.result);
  ASSERT_TRUE(script) << "no self-removal script";
  EXPECT_EQ(script->find(Narrow(link, CP_OEMCP)), std::string::npos) << *script;
  EXPECT_TRUE(Machine::FolderExists(links->Target(L"empty")));
  for (const std::string& result : ResultsFor(run.rows, link))
    EXPECT_FALSE(result.starts_with("left to the script")) << result << "\n" << Describe(run.rows);
  EXPECT_FALSE(Machine::PathExists(installation.ProgramPath()));
}

INSTANTIATE_TEST_SUITE_P(TrustedPlaces, TrustedPlacesListedInstallDir,
                         ::testing::Values(L"", L"UninstallFull=1\r\n"), [](const auto& test) {
                           return std::string(*test.param ? "FullRemoval" : "Listed");
                         });

// A command entry whose program lies behind the link is not started, in
// each of the three sections; the entry after it runs.
class TrustedPlacesCommand : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(TrustedPlacesCommand, AProgramReachedThroughALinkIsNotStarted) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  Installation installation;
  const std::wstring section = GetParam();
  const BehindLink program = PlaceBehindLink(*links, (section + L" victim.exe").c_str());
  installation.InstallCommandProgram(program.real);
  ExpectSeenThroughLink(program);
  const std::wstring own = installation.PathOf(L"cleanup.exe");
  installation.InstallCommandProgram(own);
  installation.WriteConfig(kGeneral +
                           ListSection(section.c_str(), {program.throughLink + L"*?--behind*?HIDE*?YES*?NO",
                                                         own + L"*?--own*?HIDE*?YES*?NO"}));

  const LoggedRun run = RunWithLog(installation);

  EXPECT_EQ(run.result.exitCode, 0u) << Describe(run.result);
  const std::vector<RecordedStart> starts = installation.RecordedStarts();
  ASSERT_EQ(starts.size(), 1u) << Describe(run.result) << Describe(run.rows);
  EXPECT_TRUE(SameTextIgnoringCase(starts[0].program, own)) << Utf8(starts[0].program);
  EXPECT_TRUE(starts[0].commandLine.ends_with(L"--own")) << Utf8(starts[0].commandLine);
  const std::vector<std::string> results = ResultsFor(run.rows, program.throughLink);
  ASSERT_EQ(results.size(), 1u) << Describe(run.rows);
  EXPECT_EQ(results[0], PassedOverThrough(links->Link(L"data")));
}

INSTANTIATE_TEST_SUITE_P(TrustedPlaces, TrustedPlacesCommand,
                         ::testing::Values(L"ExecAtUninstallStart", L"ExecBeforeUninstall",
                                           L"ExecAfterUninstall"),
                         [](const auto& test) { return Utf8(test.param); });

// --- Links to files ----------------------------------------------------------------------------

// A COM server and a command's program that are links to files another user
// could have made (the run's "com.dll" and "tool.exe", Unix links to files,
// which Windows programs see as plain files): opened as the loader would
// open them, they lie elsewhere than their folder shows, and nothing loads
// or starts what they lead to.
TEST(TrustedPlaces, AComServerAndAProgramThatAreLinksToFilesAreNeitherLoadedNorStarted) {
  const std::optional<Links> links = PreparedLinks();
  if (!links) GTEST_SKIP() << kNoLinks;
  Installation installation;
  const std::wstring server = links->Link(L"com.dll");
  const std::wstring program = links->Link(L"tool.exe");
  installation.CopyFileFrom(NextToTestProgram(L"e2e_comserver.dll"), links->Target(L"com.dll"));
  installation.InstallCommandProgram(links->Target(L"tool.exe"));
  if (!Machine::FileExists(server) || !Machine::FileExists(program))
    throw HarnessError("the links to files do not lead to what the test put there");
  installation.SetValue(Root::ClassesRoot, View::Default, kServerClassKey + std::wstring(L"\\InprocServer32"),
                        L"", RegValue::String(server));
  installation.WriteConfig(kGeneral + ListSection(L"ActiveX", {server}) +
                           ListSection(L"ExecBeforeUninstall", {program + L"*?--behind*?HIDE*?YES*?NO"}));
  const std::wstring mark = JoinPath(installation.Scratch(), L"unregistered.txt");
  RunOptions options;
  options.environment = {{L"E2E_COM_MARK", mark}};

  const LoggedRun run = RunWithLog(installation, options);

  EXPECT_EQ(run.result.exitCode, 0u) << Describe(run.result);
  EXPECT_FALSE(Machine::PathExists(mark)) << "DllUnregisterServer ran";
  EXPECT_TRUE(Machine::KeyExists(Root::ClassesRoot, View::Default, kServerClassKey));
  for (const ProcessRecord& process : run.result.processes)
    EXPECT_FALSE(SameTextIgnoringCase(process.exeName, L"regsvr32.exe")) << Describe(run.result);
  EXPECT_EQ(installation.RecordedStarts().size(), 0u) << Describe(run.rows);
  EXPECT_EQ(ResultsFor(run.rows, server), std::vector<std::string>{PassedOverThrough(server)})
      << Describe(run.rows);
  EXPECT_EQ(ResultsFor(run.rows, program), std::vector<std::string>{PassedOverThrough(program)})
      << Describe(run.rows);
}

// --- Folders swapped for links while the run removes them --------------------------------------

// Asks the run's swapper (scripts/e2e-swapper.sh) to swap folders for links
// to other folders and back, every few milliseconds, until Stop.
class Swapper {
 public:
  explicit Swapper(std::wstring control) : control_(std::move(control)) {}
  ~Swapper() {
    if (started_) Stop();
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  void Start(const std::vector<std::pair<std::wstring, std::wstring>>& folders_and_targets) {
    std::string request;
    for (const auto& [folder, target] : folders_and_targets)
      request += Utf8(folder) + "|" + Utf8(target) + "\r\n";
    // Written whole before the swapper can see it.
    const std::wstring partial = JoinPath(control_, L"go.partial");
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw HarnessError("cannot write the swapper's request");
    DWORD written = 0;
    const bool whole = WriteFile(file, request.data(), DWORD(request.size()), &written, nullptr) &&
                       written == request.size();
    CloseHandle(file);
    if (!whole) throw HarnessError("cannot write the swapper's request");
    if (!MoveFileExW(partial.c_str(), JoinPath(control_, L"go.txt").c_str(), MOVEFILE_REPLACE_EXISTING))
      throw HarnessError("cannot ask the swapper to start");
    started_ = true;
  }

  // Ends the swapping with every folder back in its place; the number of
  // swaps made.
  int Stop() {
    started_ = false;
    const std::wstring stopped = JoinPath(control_, L"stopped.txt");
    DeleteFileW(JoinPath(control_, L"go.txt").c_str());
    for (int waited = 0; waited < 200 && !Machine::FileExists(stopped); ++waited) Sleep(50);
    const std::optional<std::string> count = Machine::ReadBytes(stopped);
    if (!count) throw HarnessError("the swapper did not stop (scripts/e2e-swapper.sh runs beside the tests)");
    DeleteFileW(stopped.c_str());
    return std::atoi(count->c_str());
  }

 private:
  std::wstring control_;
  bool started_ = false;
};

// A folder of listed files and a folder inside a tree the full removal
// deletes, both swapped for links to another user's folders and back again
// and again from outside while the run removes them: in 20 runs nothing
// behind the links changes, and the swaps were made.
TEST(TrustedPlaces, FoldersSwappedForLinksAgainAndAgainNeverLeadARemovalElsewhere) {
  const std::optional<Links> links = PreparedLinks();
  const std::wstring control = EnvironmentValue(L"E2E_SWAP");
  if (!links || control.empty()) GTEST_SKIP() << kNoLinks;
  constexpr int kRuns = 20;
  constexpr int kListed = 300;
  constexpr int kInTree = 200;
  const auto name = [](int index) { return L"f" + std::to_wstring(index) + L".txt"; };
  int swaps = 0;
  for (int round = 0; round < kRuns; ++round) {
    SCOPED_TRACE("run " + std::to_string(round + 1) + " of " + std::to_string(kRuns));
    Installation installation;
    const std::wstring listed = installation.PathOf(L"listed");
    const std::wstring tree = installation.PathOf(L"app\\tree");
    const std::wstring others = links->Target((L"swap " + std::to_wstring(round)).c_str());
    const std::wstring others_listed = JoinPath(others, L"listed");
    const std::wstring others_tree = JoinPath(others, L"tree");
    std::vector<std::wstring> entries;
    for (int index = 0; index < kListed; ++index) {
      installation.WriteBytes(JoinPath(listed, name(index)), "ours");
      installation.WriteBytes(JoinPath(others_listed, name(index)), "another user's file");
      entries.push_back(JoinPath(listed, name(index)));
    }
    for (int index = 0; index < kInTree; ++index) {
      installation.WriteBytes(JoinPath(tree, name(index)), "ours");
      installation.WriteBytes(JoinPath(others_tree, name(index)), "another user's file");
    }
    installation.WriteConfig(kGeneral + std::wstring(L"InstallDir=") + installation.PathOf(L"app") +
                             L"\r\nUninstallFull=1\r\n" + ListSection(L"Files", entries));
    Swapper swapper(control);
    RunOptions options;
    options.timeout = std::chrono::milliseconds(120000);
    // Until the program has exited: what runs afterwards is the scripts'.
    options.afterProgramExit = [&] { swaps += swapper.Stop(); };
    swapper.Start({{listed, others_listed}, {tree, others_tree}});

    const LoggedRun run = RunWithLog(installation, options);

    EXPECT_EQ(run.result.exitCode, 0u) << Describe(run.result);
    for (const std::wstring& folder : {others_listed, others_tree}) {
      const std::vector<std::wstring> kept = Machine::FolderEntries(folder);
      EXPECT_EQ(kept.size(), size_t(folder == others_listed ? kListed : kInTree)) << Utf8(folder);
      for (const std::wstring& file : kept)
        EXPECT_EQ(Machine::ReadBytes(JoinPath(folder, file)), std::string("another user's file"))
            << Utf8(file);
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(swaps, 0) << "no folder was swapped";
  std::printf("swaps made during the runs: %d\n", swaps);
}

}  // namespace e2e
