#include "system/platform.h"

namespace {
Platform* current_platform = nullptr;
}

Platform& Sys() { return *current_platform; }
void SetPlatform(Platform* platform) { current_platform = platform; }

Sid BuiltinGroupSid(uint32_t rid) {
  // Revision 1, two sub-authorities, the NT authority (5), then
  // SECURITY_BUILTIN_DOMAIN_RID (32) and the group, little-endian.
  Sid sid = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0};
  for (int shift = 0; shift < 32; shift += 8) sid.push_back(static_cast<uint8_t>(rid >> shift));
  return sid;
}

bool IsTrustedPrincipal(const Sid& sid) {
  // SYSTEM (S-1-5-18), Administrators (S-1-5-32-544) and TrustedInstaller
  // (S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464).
  static const Sid kSystem = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  static const Sid kTrustedInstaller = [] {
    Sid made = {1, 6, 0, 0, 0, 0, 0, 5};
    for (uint32_t part : {80u, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u})
      for (int shift = 0; shift < 32; shift += 8) made.push_back(static_cast<uint8_t>(part >> shift));
    return made;
  }();
  return sid == kSystem || sid == BuiltinGroupSid(544) || sid == kTrustedInstaller;
}
