// A self-registering COM server for the end-to-end tests and the demo. It
// serves no objects: it only registers and unregisters its class, as
// regsvr32 asks it to.
//
//   DllRegisterServer    writes HKCR\CLSID\{clsid}\InprocServer32 with the
//                        DLL's own path
//   DllUnregisterServer  deletes HKCR\CLSID\{clsid}; when the environment
//                        variable E2E_COM_MARK names a file, it leaves a mark
//                        there: in UTF-8, the path of the program that loaded
//                        it and that program's command line, one a line
#include <windows.h>

#include <string>

#include "tests/windows/bench/utf8.h"

namespace {

constexpr wchar_t kClassKey[] = L"CLSID\\{6F1D2A47-3C58-4E0B-9A21-5D7E3B8C4F10}";

HINSTANCE self = nullptr;

std::wstring ModulePath(HMODULE module) {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

bool WriteMark(const std::wstring& text) {
  wchar_t file[32768] = {};
  const DWORD length = GetEnvironmentVariableW(L"E2E_COM_MARK", file, 32768);
  if (length == 0 || length >= 32768) return true;
  HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::string bytes = Utf8(text);
  DWORD written = 0;
  const BOOL done = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(handle);
  return done && written == bytes.size();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  const std::wstring key = std::wstring(kClassKey) + L"\\InprocServer32";
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  const std::wstring path = ModulePath(self);
  const LONG status = RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                     static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(opened);
  return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
  RegDeleteKeyW(HKEY_CLASSES_ROOT, kClassKey);
  return WriteMark(ModulePath(nullptr) + L"\r\n" + GetCommandLineW() + L"\r\n") ? S_OK : E_FAIL;
}
