// Named locks and events on real Windows: mutexes and events that only
// SYSTEM, Administrators and the user this process runs as may use, kept
// until the process ends.
#include "system/win32/win32_platform.h"
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <optional>
#include <string>

#include "system/win32/handles.h"
#include "system/win32/token_user.h"
#include "system/win32/wide_text.h"

using win32::ProcessDefaultOwner;
using win32::ProcessUser;
using win32::SidOf;
using win32::ToWide;

namespace {

// What the program needs of the lock: to wait for it, give it back and read
// who made it.
constexpr DWORD kLockAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL;

// What the program needs of an event: to set it and to look at it.
constexpr DWORD kEventAccess = SYNCHRONIZE | EVENT_MODIFY_STATE;

// Full rights for SYSTEM, Administrators and `user`, and nothing for anybody
// else: who may wait for the lock may take it, and may keep it for ever by
// keeping it open; who may set an event may say what it stands for. "P"
// takes nothing from the namespace.
std::optional<std::wstring> AccessListFor(const Sid& user) {
  wchar_t* raw = nullptr;
  if (!ConvertSidToStringSidW(const_cast<uint8_t*>(user.data()), &raw)) return std::nullopt;
  const std::unique_ptr<wchar_t, win32::LocalFreeDeleter> text(raw);
  return L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + std::wstring(text.get()) + L")";
}

using OwnedDescriptor = std::unique_ptr<void, win32::LocalFreeDeleter>;

const std::optional<Sid>& OwnUser() {
  // The process's user does not change while it runs.
  static const std::optional<Sid> user = ProcessUser();
  return user;
}

// That access list for the user this process runs as, ready for the object
// to be made; none when the user or the list cannot be had.
OwnedDescriptor OwnAccessList() {
  const std::optional<Sid>& user = OwnUser();
  const std::optional<std::wstring> access_list = user ? AccessListFor(*user) : std::nullopt;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!access_list || !ConvertStringSecurityDescriptorToSecurityDescriptorW(access_list->c_str(),
                                                                            SDDL_REVISION_1, &raw, nullptr))
    return nullptr;
  return OwnedDescriptor(raw);
}

// Whether the object was made by SYSTEM, Administrators, TrustedInstaller or
// `user`: nobody else can have opened a lock made so. Its owner tells: the
// maker's user, or the owner its token gives what it makes, Administrators
// for an elevated administrator. Wine gives every process's objects Domain
// Users: the owner this process gives its own counts too.
bool MadeByTrustedPrincipal(HANDLE object, const Sid& user) {
  static const std::optional<Sid> own_default_owner = ProcessDefaultOwner();
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR raw = nullptr;
  const DWORD result = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                       nullptr, nullptr, &raw);
  const win32::SecurityDescriptor descriptor(raw);
  if (result != ERROR_SUCCESS || owner == nullptr) return false;
  const Sid bytes = SidOf(owner);
  return IsTrustedPrincipal(bytes) || bytes == user || bytes == own_default_owner;
}

}  // namespace

LockOutcome Win32Platform::TakeNamedLock(const Text& name, LockKeeping keeping) {
  const OwnedDescriptor descriptor = OwnAccessList();
  if (!descriptor) return LockOutcome::Refused;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};

  win32::KernelHandle lock(CreateMutexExW(&attributes, ToWide(name).c_str(), 0, kLockAccess));
  if (!lock) return LockOutcome::Refused;
  // One that was there already keeps the access list its maker gave it.
  if (GetLastError() == ERROR_ALREADY_EXISTS && !MadeByTrustedPrincipal(lock.Get(), *OwnUser()))
    return LockOutcome::MadeByAnother;
  switch (WaitForSingleObject(lock.Get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder ended without giving it back
      break;
    case WAIT_TIMEOUT:
      return LockOutcome::Held;
    default:
      return LockOutcome::Refused;
  }
  if (keeping == LockKeeping::GiveBackAtOnce) {
    ReleaseMutex(lock.Get());
    return LockOutcome::Taken;
  }
  // Kept open to the end: Windows gives the lock back when the process
  // ends, however it ends.
  kept_locks_.push_back(std::move(lock));
  return LockOutcome::Taken;
}

bool Win32Platform::MakeNamedEvent(const Text& name) {
  const OwnedDescriptor descriptor = OwnAccessList();
  if (!descriptor) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  win32::KernelHandle event(
      CreateEventExW(&attributes, ToWide(name).c_str(), CREATE_EVENT_MANUAL_RESET, kEventAccess));
  if (!event) return false;
  // Somebody made one of that name first, and could set it.
  if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
  made_events_.emplace_back(name, std::move(event));
  return true;
}

std::optional<bool> Win32Platform::NamedEventIsSet(const Text& name) {
  for (const auto& [made, event] : made_events_) {
    if (made != name) continue;
    switch (WaitForSingleObject(event.Get(), 0)) {
      case WAIT_OBJECT_0:
        return true;
      case WAIT_TIMEOUT:
        return false;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

bool Win32Platform::SetNamedEvent(const Text& name) {
  const win32::KernelHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, ToWide(name).c_str()));
  return event && SetEvent(event.Get()) != FALSE;
}
