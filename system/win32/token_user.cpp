#include "system/win32/token_user.h"

#include <vector>

#include "system/win32/handles.h"

namespace win32 {

namespace {

// The SID that TOKEN_USER and TOKEN_OWNER both begin with, of this process's
// token.
std::optional<Sid> FirstSidOfToken(TOKEN_INFORMATION_CLASS which) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
  const KernelHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.Get(), which, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  // Both hold a pointer: the buffer is aligned for one.
  std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
  if (!GetTokenInformation(token.Get(), which, buffer.data(), size, &size)) return std::nullopt;
  return SidOf(*reinterpret_cast<const PSID*>(buffer.data()));
}

}  // namespace

Sid SidOf(PSID sid) {
  const auto* bytes = static_cast<const uint8_t*>(sid);
  return Sid(bytes, bytes + GetLengthSid(sid));
}

std::optional<Sid> ProcessUser() { return FirstSidOfToken(TokenUser); }

std::optional<Sid> ProcessDefaultOwner() { return FirstSidOfToken(TokenOwner); }

}  // namespace win32
