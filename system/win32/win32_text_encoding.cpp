// Text encoding on real Windows: the system's code pages, and text decoded
// from and encoded in them.
#include <climits>

#include "system/win32/wide_text.h"
#include "system/win32/win32_platform.h"

using win32::FromWide;

uint32_t Win32Platform::AnsiCodePage() { return GetACP(); }

uint32_t Win32Platform::OemCodePage() { return GetOEMCP(); }

Text Win32Platform::Decode(const std::string& bytes, uint32_t code_page) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return Text();
  const int byte_count = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(code_page, 0, bytes.data(), byte_count, nullptr, 0);
  if (needed <= 0) return Text();
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  const int written = MultiByteToWideChar(code_page, 0, bytes.data(), byte_count, wide.data(), needed);
  if (written <= 0) return Text();
  return FromWide(wide.data(), static_cast<size_t>(written));
}

namespace {

std::string Encoded(const std::wstring& wide, uint32_t code_page, DWORD flags) {
  const int length = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string bytes(static_cast<size_t>(needed), '\0');
  const int written =
      WideCharToMultiByte(code_page, flags, wide.data(), length, bytes.data(), needed, nullptr, nullptr);
  if (written <= 0) return std::string();
  bytes.resize(static_cast<size_t>(written));
  return bytes;
}

}  // namespace

std::string Win32Platform::Encode(const Text& text, uint32_t code_page) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::string();
  const std::wstring wide = win32::ToWideUnits(text);
  std::string bytes = Encoded(wide, code_page, WC_NO_BEST_FIT_CHARS);
  // UTF-8 and GB18030 refuse the flag: they hold every character. The other
  // code pages that refuse it are never a system's code page.
  if (bytes.empty() && GetLastError() == ERROR_INVALID_FLAGS) bytes = Encoded(wide, code_page, 0);
  return bytes;
}

Text Win32Platform::SystemUpper(const Text& text) {
  std::wstring wide = win32::ToWideUnits(text);
  if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return FromWide(wide.data(), wide.size());
}
