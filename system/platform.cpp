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
