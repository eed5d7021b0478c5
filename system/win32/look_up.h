// Entry points that older systems lack, looked up by name at run time.
#pragma once

#include <windows.h>

namespace win32 {

// The function of a loaded module, or nullptr when it has none. Going
// through void(*)() tells the compiler the cast between function types is
// meant.
template <typename Function>
Function LookUp(const wchar_t* module_name, const char* function_name) {
  HMODULE module = GetModuleHandleW(module_name);
  if (module == nullptr) return nullptr;
  FARPROC address = GetProcAddress(module, function_name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

}  // namespace win32
