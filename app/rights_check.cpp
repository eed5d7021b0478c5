#include "app/rights_check.h"

#include "config/settings.h"
#include "run/message_box.h"
#include "run/messages.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "system/platform.h"

namespace {

constexpr uint32_t kRefusalStyle = mb::Ok | mb::IconWarning | mb::Topmost;

// The older way, for systems without CheckTokenMembership: the group must
// be in the token's list, enabled and not for deny only.
bool TokenListsGroup(const Sid& group) {
  const std::optional<std::vector<TokenGroup>> groups = Sys().ReadTokenGroups();
  if (!groups) return false;
  for (const TokenGroup& entry : *groups)
    if (entry.sid == group && (entry.attributes & (kGroupEnabled | kGroupUseForDenyOnly)) == kGroupEnabled)
      return true;
  return false;
}

// The setting as it was read, for the log: absent, or its value as written
// and, when that is no whole number, what it reads as here.
Text AdminSettingAsRead() {
  constexpr GeneralSetting kAdmin = GeneralSetting::AdminForRightsCheck;
  if (!IsSet(kAdmin)) return u"[General] Admin is not set";
  Text words = u"[General] Admin=" + ReadText(kAdmin);
  const TextView key = RowOf(kAdmin).key;
  const bool whole_number =
      Config().ReadInteger(u"General", key, 0) == Config().ReadInteger(u"General", key, 1);
  if (!whole_number) words += u", no whole number: read as 0";
  return words;
}

}  // namespace

bool IsGroupMember(uint32_t rid) {
  // Outside the NT family there are no groups to test.
  if (!Sys().IsNtPlatform()) return true;
  const Sid group = BuiltinGroupSid(rid);
  if (Sys().WindowsMajorVersion() >= 5 && Sys().FindTokenMembershipCheck())
    return Sys().TokenHasMembership(group).value_or(false);
  return TokenListsGroup(group);
}

bool IsAdmin() { return IsGroupMember(kAdministratorsRid); }
bool IsPowerUser() { return IsGroupMember(kPowerUsersRid); }
bool IsAdminOrPowerUser() { return IsAdmin() || IsPowerUser(); }

void CheckSecondStageRights() {
  constexpr TextView kGroups = u"Administrators or Power Users";
  LogPhase(u"Rights", u"Admin");
  if (!ReadTruth(GeneralSetting::AdminForRightsCheck)) {
    LogAction(u"check rights", kGroups, LogResult::Plain(u"not asked for: " + AdminSettingAsRead()));
    return;
  }
  if (IsAdminOrPowerUser()) {
    LogAction(u"check rights", kGroups, LogResult::Done(u"present"));
    return;
  }
  LogAction(u"check rights", kGroups, LogResult::Failed(u"missing"));
  if (!State().Silent)
    ShowBox(BoxOwner::None, MessageText(6, u"Admin rights are required."), Sys().Caption(), kRefusalStyle);
  EndProcessNow(1, u"missing rights: [General] Admin asks for those of Administrators or Power Users");
}
