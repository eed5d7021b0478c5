// The second stage's test for the rights of the Administrators or Power
// Users group, through CheckTokenMembership or the token's group list.
#include "app/rights_check.h"

#include <gtest/gtest.h>

#include "tests/sim_fixture.h"

namespace {
// Runs the second stage on simulated machines whose token changes from case to case, and also
// calls IsAdmin and IsAdminOrPowerUser directly. The evidence is the machine's log, where a
// question about membership leaves a line such as "membership check 544" or "token groups read",
// so a test can tell which way was taken and where the questions stopped. The direct calls use the
// fixture's sim; the table of whole runs builds one machine per case and hands the platform back
// to sim at the end.
const std::string kGeneral = "[General]\nAppName=Tool\nAppVersion=2.0\n";
const Text kListed = u"C:\\Program Files\\Tool\\data.txt";
constexpr uint32_t kRefusalStyle = 0x40030;
}  // namespace

class RightsCheckTest : public SimTest {
 protected:
  RightsCheckTest() { sim.AddFile(kListed, "x"); }

  // Keeps the log's order and picks the lines of both ways, so a comparison with a lone "token
  // groups read" also proves that no membership check was made. It reads sim alone; a test with
  // its own machine has to filter that machine's log itself.
  std::vector<Text> MembershipChecks() const {
    std::vector<Text> checks;
    for (const Text& entry : sim.log)
      if (StartsWith(entry, u"membership check") || entry == u"token groups read") checks.push_back(entry);
    return checks;
  }
};

TEST_F(RightsCheckTest, SecondStageWithAndWithoutRights) {
  struct Case {
    const char* name;
    SimToken token;
    std::string general;
    bool runs;
    // The group numbers in the order they are asked: 544 is Administrators, 547 Power Users. A yes
    // to 544 ends the questions, so the elevated administrator has one line and the power user
    // two.
    std::vector<Text> checks;
  } cases[] = {
      {"no Admin key: never tested", SimToken::StandardUser(), "", true, {}},
      {"Admin=0", SimToken::StandardUser(), "Admin=0\n", true, {}},
      {"elevated administrator",
       SimToken::ElevatedAdministrator(),
       "Admin=1\n",
       true,
       {u"membership check 544"}},
      {"power user",
       SimToken::PowerUser(),
       "Admin=1\n",
       true,
       {u"membership check 544", u"membership check 547"}},
      {"administrator, not elevated",
       SimToken::FilteredAdministrator(),
       "Admin=1\n",
       false,
       {u"membership check 544", u"membership check 547"}},
      {"standard user",
       SimToken::StandardUser(),
       "Admin=1\n",
       false,
       {u"membership check 544", u"membership check 547"}},
  };
  for (const Case& c : cases) {
    SimWindows machine;
    machine.token = c.token;
    machine.AddFile(kListed, "x");
    machine.AddFile(ChangeExtension(machine.module_path, u".ini"),
                    kGeneral + c.general + "[Files]\n0=" + U8(kListed) + "\n");
    SetPlatform(&machine);
    // Exit code, listed file and window have to agree: 0, deleted and shown with the rights, or 1,
    // kept and not shown without them.
    EXPECT_EQ(machine.RunProgram({u"/T"}), c.runs ? 0u : 1u) << c.name;
    EXPECT_EQ(machine.HasFile(kListed), !c.runs) << c.name;
    EXPECT_EQ(machine.window.shown, c.runs) << c.name;
    std::vector<Text> checks;
    for (const Text& entry : machine.log)
      if (StartsWith(entry, u"membership check")) checks.push_back(entry);
    EXPECT_EQ(checks, c.checks) << c.name;
    if (!c.runs) {
      ASSERT_EQ(machine.boxes.size(), 1u) << c.name;
      EXPECT_EQ(machine.boxes[0].text, u"Admin rights are required.");
      EXPECT_EQ(machine.boxes[0].title, u"Uninstall Tool 2.0");
      EXPECT_EQ(machine.boxes[0].style, kRefusalStyle);
      EXPECT_EQ(machine.boxes[0].owner, BoxOwner::None);
      EXPECT_FALSE(ConfigStore());
    }
  }
  // The last machine died with its pass of the loop, so the platform must not go on pointing at
  // it.
  SetPlatform(&sim);
}

TEST_F(RightsCheckTest, RefusalTextAndSilence) {
  sim.token = SimToken::StandardUser();
  WriteConfig(kGeneral + "Admin=1\n[Messages]\n0=Removing %s\n6=<AppName> needs an administrator.\n");
  EXPECT_EQ(sim.RunProgram({u"/T"}), 1u);
  ASSERT_EQ(sim.boxes.size(), 1u);
  EXPECT_EQ(sim.boxes[0].text, u"Tool needs an administrator.");
  EXPECT_EQ(sim.boxes[0].title, u"Removing Tool 2.0");

  // Empties the first run's box, which would otherwise make the silent run look as if it had
  // spoken.
  sim.boxes.clear();
  EXPECT_EQ(sim.RunProgram({u"/T", u"/S"}), 1u);
  EXPECT_TRUE(sim.boxes.empty());
  EXPECT_TRUE(sim.HasFile(kListed));
}

TEST_F(RightsCheckTest, TheTokensGroupListWhereCheckTokenMembershipIsMissing) {
  const Sid admins = BuiltinGroupSid(kAdministratorsRid);
  struct Case {
    uint32_t attributes;
    bool member;
  } cases[] = {
      {kGroupEnabled, true},
      {kGroupEnabled | SimToken::kMandatory, true},
      {kGroupEnabled | SimToken::kOwner | SimToken::kMandatory | SimToken::kEnabledByDefault, true},
      {kGroupUseForDenyOnly, false},
      {kGroupUseForDenyOnly | kGroupEnabled, false},
      {SimToken::kMandatory | SimToken::kEnabledByDefault, false},
      {0, false},
  };
  for (bool old_windows : {false, true}) {
    for (const Case& c : cases) {
      // A fresh token on each pass keeps the group entries pushed by earlier passes from deciding
      // this one.
      sim.token = SimToken::StandardUser();
      // Either the function is missing, or Windows is too old to have it.
      sim.token.has_membership_check = old_windows;
      sim.token.major_version = old_windows ? 4 : 10;
      sim.token.groups.push_back({admins, c.attributes});
      sim.log.clear();
      EXPECT_EQ(IsAdmin(), c.member) << c.attributes;
      EXPECT_EQ(MembershipChecks(), std::vector<Text>{u"token groups read"});
    }
  }
}

// A question that cannot be answered counts as no rights, while a platform outside the NT family
// counts as having them without being asked. The log is cleared before the last part so that the
// empty list speaks for that call alone.
TEST_F(RightsCheckTest, FailuresAnswerNoExceptOutsideTheNtFamily) {
  sim.token = SimToken::ElevatedAdministrator();
  sim.token.membership_check_fails = true;
  EXPECT_FALSE(IsAdmin()) << "a failed check is not retried the older way";
  EXPECT_EQ(MembershipChecks(), std::vector<Text>{u"membership check 544"});

  sim.token = SimToken::ElevatedAdministrator();
  sim.token.has_membership_check = false;
  sim.token.unreadable = true;
  EXPECT_FALSE(IsAdmin());

  sim.token = SimToken::StandardUser();
  sim.token.nt_platform = false;
  sim.log.clear();
  EXPECT_TRUE(IsAdminOrPowerUser());
  EXPECT_TRUE(MembershipChecks().empty());
}
