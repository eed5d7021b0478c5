#include "hook_host.h"

#include <string>

#include "machine.h"

namespace e2e {
namespace {

// The requests of hook/e2e_hook_host.cpp.
constexpr UINT kSetHook = WM_APP;
constexpr UINT kRemoveHook = WM_APP + 1;
constexpr DWORD kAnswerMs = 20000;

struct HookHost {
  UniqueHandle process;
  DWORD threadId = 0;
  // Set by the host each time it has done what it was asked.
  UniqueHandle done;
  std::wstring commandLine;
};

HookHost host;

// Waits until the host has done what it was asked. When it ended or did not
// answer, it is ended and forgotten, and the text says why.
std::string AwaitHost(const char* what) {
  const HANDLE handles[] = {host.done.Get(), host.process.Get()};
  const DWORD waited = WaitForMultipleObjects(2, handles, FALSE, kAnswerMs);
  if (waited == WAIT_OBJECT_0) return {};
  DWORD code = 0;
  const bool ended = waited == WAIT_OBJECT_0 + 1 && GetExitCodeProcess(host.process.Get(), &code);
  if (!ended) TerminateProcess(host.process.Get(), 1);
  const std::string failure = std::string("the 32-bit window hook: ") + what +
                              " failed: " + Utf8(host.commandLine) +
                              (ended ? " ended with exit code " + std::to_string(code) : " did not answer");
  host = HookHost{};
  return failure;
}

std::string Ask(UINT request, const char* what) {
  ResetEvent(host.done.Get());
  if (!PostThreadMessageW(host.threadId, request, 0, 0)) {
    TerminateProcess(host.process.Get(), 1);
    host = HookHost{};
    return std::string("the 32-bit window hook: ") + what + " failed: its host takes no requests";
  }
  return AwaitHost(what);
}

void StartHost() {
  host = HookHost{};
  const std::wstring eventName = L"Local\\Quarvel-E2E-Hook-Host-" + std::to_wstring(GetCurrentProcessId());
  host.done = UniqueHandle(CreateEventW(nullptr, FALSE, FALSE, eventName.c_str()));
  if (!host.done) FailWithLastError(L"create the event " + eventName);
  const std::wstring program = HookHost32ExePath();
  host.commandLine =
      L"\"" + program + L"\" " + std::to_wstring(GetCurrentProcessId()) + L" \"" + Hook32DllPath() + L"\"";
  std::wstring commandLine = host.commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION information{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &information))
    FailWithLastError(L"start " + host.commandLine);
  CloseHandle(information.hThread);
  host.process = UniqueHandle(information.hProcess);
  host.threadId = information.dwThreadId;
  if (const std::string failure = AwaitHost("the start"); !failure.empty()) throw HarnessError(failure);
}

}  // namespace

void Set32BitHook() {
  if (!host.process || WaitForSingleObject(host.process.Get(), 0) != WAIT_TIMEOUT) StartHost();
  if (const std::string failure = Ask(kSetHook, "setting it"); !failure.empty()) throw HarnessError(failure);
}

void Remove32BitHook() {
  // A host that fails here has been ended, which removes its hook too.
  if (host.process) Ask(kRemoveHook, "removing it");
}

void Stop32BitHookHost() {
  if (!host.process) return;
  if (!PostThreadMessageW(host.threadId, WM_QUIT, 0, 0) ||
      WaitForSingleObject(host.process.Get(), 5000) != WAIT_OBJECT_0)
    TerminateProcess(host.process.Get(), 1);
  host = HookHost{};
}

}  // namespace e2e
