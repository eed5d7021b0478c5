// The simulated Windows' rights: the access token, elevated and SYSTEM runs,
// folders that only administrators may change and what another process of
// the user can do to them, and the privilege a restart needs.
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

void SimWindows::AddAdminOnlyFolder(const Text& path) {
  AddFolder(path);
  admin_only_.insert(*Resolve(path));
}

bool SimWindows::IsAdminOnly(const Text& path) const {
  const std::optional<Text> key = Resolve(path);
  return key && InAdminOnlyFolder(*key);
}

bool SimWindows::InAdminOnlyFolder(const Text& key) const {
  for (const Text& folder : admin_only_)
    if (key == folder || (StartsWith(key, folder) && key[folder.size()] == u'\\')) return true;
  return false;
}

bool SimWindows::ProgramMayChange(const Text& key) const {
  return token.elevated || token.local_system || !InAdminOnlyFolder(key);
}

bool SimWindows::WriteAsUser(const Text& path, const std::string& bytes) {
  const std::optional<Text> key = Resolve(path);
  if (!key || InAdminOnlyFolder(*key)) return false;
  if (SimFile* file = GetFile(path)) {
    if (file->read_only || file->locked) return false;
    file->bytes = bytes;
    return true;
  }
  const Text folder = FolderPart(*key);
  if (folders_.count(folder) == 0 || refusing_new_files_.count(folder) > 0) return false;
  files_[*key] = SimFile{bytes};
  return true;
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

bool SimWindows::IsElevatedOrSystem() { return token.elevated || token.local_system; }

std::optional<uint64_t> SimWindows::RandomNumber() {
  if (random_fails) return std::nullopt;
  return next_random++;
}

bool SimWindows::CreateProtectedFolder(const Text& path) {
  Note(u"make protected folder " + path);
  const std::optional<Text> key = Resolve(path);
  // Anything of that name, a link included, makes the call fail.
  if (!key || NameTaken(path) || !CanCreateFile(*key)) return false;
  folders_.insert(*key);
  admin_only_.insert(*key);
  return true;
}

bool SimWindows::EnforceRedirectionTrust() {
  Note(u"enforce redirection trust");
  if (!offers_redirection_trust) return false;
  redirection_trust = true;
  return true;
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
