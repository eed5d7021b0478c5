#include "process_start.h"

#include <winternl.h>

#include <cstdio>
#include <cstring>

namespace e2e {
namespace {

// The parts of ntdll's process creation interface that are not in the
// MinGW headers, with the layouts of this program's bitness.
struct PsAttribute {
  ULONG_PTR attribute;
  SIZE_T size;
  ULONG_PTR value;
  SIZE_T* returnLength;
};

struct PsAttributeList {
  SIZE_T totalLength;
  PsAttribute attributes[1];
};

constexpr size_t kPsCreateInfoSize = sizeof(void*) == 8 ? 88 : 72;

struct alignas(8) PsCreateInfo {
  SIZE_T size;
  ULONG state;
  unsigned char rest[kPsCreateInfoSize - sizeof(SIZE_T) - sizeof(ULONG)];
};
static_assert(sizeof(PsCreateInfo) == kPsCreateInfoSize);

constexpr ULONG_PTR kPsAttributeImageName = 0x20005;
constexpr ULONG kParametersNormalized = 0x01;

constexpr int kStartAttempts = 3;

using CreateParametersFunction = NTSTATUS(NTAPI*)(PRTL_USER_PROCESS_PARAMETERS*, PUNICODE_STRING,
                                                  PUNICODE_STRING, PUNICODE_STRING, PUNICODE_STRING, PVOID,
                                                  PUNICODE_STRING, PUNICODE_STRING, PUNICODE_STRING,
                                                  PUNICODE_STRING, ULONG);
using DestroyParametersFunction = NTSTATUS(NTAPI*)(PRTL_USER_PROCESS_PARAMETERS);
using CreateUserProcessFunction = NTSTATUS(NTAPI*)(PHANDLE, PHANDLE, ACCESS_MASK, ACCESS_MASK, PVOID, PVOID,
                                                   ULONG, ULONG, PRTL_USER_PROCESS_PARAMETERS, PsCreateInfo*,
                                                   PsAttributeList*);

UNICODE_STRING Counted(std::wstring& text) {
  UNICODE_STRING counted;
  counted.Buffer = text.data();
  counted.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  counted.MaximumLength = static_cast<USHORT>(counted.Length + sizeof(wchar_t));
  return counted;
}

template <typename Function>
Function NtdllFunction(const char* name) {
  FARPROC address = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name);
  if (address == nullptr) FailWithLastError(L"look up ntdll function " + Wide(name));
  return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

StartedProcess StartThroughNtdll(const std::wstring& program, const std::wstring& commandLine,
                                 const std::wstring* environment, const std::wstring& folder) {
  const auto createParameters = NtdllFunction<CreateParametersFunction>("RtlCreateProcessParametersEx");
  const auto destroyParameters = NtdllFunction<DestroyParametersFunction>("RtlDestroyProcessParameters");
  const auto createUserProcess = NtdllFunction<CreateUserProcessFunction>("NtCreateUserProcess");

  std::wstring imagePath = program;
  std::wstring ntImagePath = L"\\??\\" + program;
  std::wstring command = commandLine;
  std::wstring currentFolder = folder;
  if (currentFolder.empty() || currentFolder.back() != L'\\') currentFolder += L'\\';
  UNICODE_STRING image = Counted(imagePath);
  UNICODE_STRING ntImage = Counted(ntImagePath);
  UNICODE_STRING commandText = Counted(command);
  UNICODE_STRING folderText = Counted(currentFolder);

  PRTL_USER_PROCESS_PARAMETERS parameters = nullptr;
  NTSTATUS status =
      createParameters(&parameters, &image, nullptr, &folderText, &commandText,
                       environment != nullptr ? const_cast<wchar_t*>(environment->data()) : nullptr, nullptr,
                       nullptr, nullptr, nullptr, kParametersNormalized);
  if (status < 0) throw HarnessError("RtlCreateProcessParametersEx failed for " + Utf8(program));

  PsCreateInfo createInfo{};
  createInfo.size = sizeof createInfo;
  PsAttributeList attributes{};
  attributes.totalLength = sizeof attributes;
  attributes.attributes[0].attribute = kPsAttributeImageName;
  attributes.attributes[0].size = ntImage.Length;
  attributes.attributes[0].value = reinterpret_cast<ULONG_PTR>(ntImage.Buffer);

  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  status = createUserProcess(&process, &thread, PROCESS_ALL_ACCESS, THREAD_ALL_ACCESS, nullptr, nullptr, 0, 0,
                             parameters, &createInfo, &attributes);
  destroyParameters(parameters);
  if (status < 0) {
    char code[32];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
    throw HarnessError("NtCreateUserProcess failed with " + std::string(code) + " for " + Utf8(program));
  }
  CloseHandle(thread);
  StartedProcess started;
  started.processId = GetProcessId(process);
  started.process = UniqueHandle(process);
  return started;
}

}  // namespace

StartedProcess StartProcess(const std::wstring& program, const std::wstring& commandLine,
                            const std::wstring* environment, const std::wstring& folder) {
  if (program.size() >= MAX_PATH) return StartThroughNtdll(program, commandLine, environment, folder);
  std::wstring command = commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION information{};
  auto* block = environment != nullptr ? const_cast<wchar_t*>(environment->data()) : nullptr;
  // Now and then, on a loaded machine, Wine's new process dies before it
  // runs a line of its program, and CreateProcessW fails with
  // ERROR_INTERNAL_ERROR. Nothing of the program ran, so it is started again.
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                       block, folder.c_str(), &startup, &information))
      break;
    if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == kStartAttempts)
      FailWithLastError(L"start " + commandLine);
    std::fprintf(stderr, "start %s: the new process died before it ran (error 1359); starting it again\n",
                 Utf8(program).c_str());
    Sleep(200);
    command = commandLine;
  }
  CloseHandle(information.hThread);
  StartedProcess started;
  started.processId = information.dwProcessId;
  started.process = UniqueHandle(information.hProcess);
  return started;
}

}  // namespace e2e
