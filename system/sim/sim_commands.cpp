// The simulated Windows: the shell's plain open, the current folder, fonts,
// shell notifications and the access token.
#include "system/sim/sim_windows.h"

namespace {

Sid BuiltinUsersSid() { return BuiltinGroupSid(545); }

// The last sub-authority of a SID: the group's relative identifier.
uint32_t RelativeId(const Sid& sid) {
  uint32_t rid = 0;
  for (size_t index = 0; index < 4; ++index)
    rid |= static_cast<uint32_t>(sid[sid.size() - 4 + index]) << (8 * index);
  return rid;
}

}  // namespace

SimToken SimToken::ElevatedAdministrator() {
  SimToken token;
  token.groups = {{BuiltinUsersSid(), kEnabledGroup}, {BuiltinGroupSid(544), kEnabledGroup | kOwner}};
  return token;
}

SimToken SimToken::FilteredAdministrator() {
  SimToken token;
  token.groups = {{BuiltinUsersSid(), kEnabledGroup}, {BuiltinGroupSid(544), kGroupUseForDenyOnly}};
  return token;
}

SimToken SimToken::StandardUser() {
  SimToken token;
  token.groups = {{BuiltinUsersSid(), kEnabledGroup}};
  return token;
}

SimToken SimToken::PowerUser() {
  SimToken token;
  token.groups = {{BuiltinUsersSid(), kEnabledGroup}, {BuiltinGroupSid(547), kEnabledGroup}};
  return token;
}

void SimWindows::ShellOpen(const Text& file, const Text& parameters, const Text& folder, uint16_t show) {
  if (HoldsNul(file) || HoldsNul(parameters) || HoldsNul(folder)) throw TextHoldsNulError();
  SimStart start{file, parameters, show, false, false, true, folder};
  ProcessHandle none = 0;
  Launch(start, none);
}

bool SimWindows::SetCurrentFolder(const Text& path) {
  std::optional<Text> key = Resolve(path);
  if (!key || !FolderExists(path)) return false;
  current_folder = *key;
  Note(u"current folder " + *key);
  return true;
}

void SimWindows::NotifyAssociationsChanged() {
  ++association_notices;
  Note(u"associations changed");
}

int SimWindows::LoadFontFile(const Text& path) {
  Note(u"add font " + path);
  return LoadFont(path) ? 1 : 0;
}

bool SimWindows::IsNtPlatform() { return token.nt_platform; }

uint32_t SimWindows::WindowsMajorVersion() { return token.major_version; }

bool SimWindows::FindTokenMembershipCheck() { return token.has_membership_check; }

std::optional<bool> SimWindows::TokenHasMembership(const Sid& group) {
  Note(u"membership check " + DecimalText(RelativeId(group)));
  if (!token.has_membership_check || token.membership_check_fails) return std::nullopt;
  // Windows counts a group only while it is enabled; deny-only groups never are.
  for (const TokenGroup& entry : token.groups)
    if (entry.sid == group && (entry.attributes & kGroupEnabled) != 0 &&
        (entry.attributes & kGroupUseForDenyOnly) == 0)
      return true;
  return false;
}

std::optional<std::vector<TokenGroup>> SimWindows::ReadTokenGroups() {
  Note(u"token groups read");
  if (token.unreadable) return std::nullopt;
  return token.groups;
}

bool SimWindows::RequestRestart() {
  ++restart_requests;
  Note(u"restart requested");
  if (shutdown_privilege != Privilege::Enabled) return false;
  restarting = true;
  return true;
}

bool SimWindows::EnableShutdownPrivilege() {
  Note(u"enable shutdown privilege");
  if (!token_opens_for_adjusting || privilege_adjusting_fails) return false;
  // Like AdjustTokenPrivileges, the call succeeds when the token lacks the
  // privilege; nothing is enabled then.
  if (shutdown_privilege == Privilege::Disabled) shutdown_privilege = Privilege::Enabled;
  return true;
}
