#include "system/win32/new_file.h"

#include "system/win32/handles.h"

namespace win32 {

bool WriteNewFile(const std::wstring& path, const std::string& bytes) {
  if (bytes.size() > static_cast<size_t>(MAXDWORD)) return false;
  bool written = false;
  {
    win32::KernelHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;  // nothing was made
    DWORD count = 0;
    const auto size = static_cast<DWORD>(bytes.size());
    written =
        (size == 0 || (::WriteFile(file.Get(), bytes.data(), size, &count, nullptr) && count == size)) &&
        ::FlushFileBuffers(file.Get());
  }
  if (!written) ::DeleteFileW(path.c_str());
  return written;
}

}  // namespace win32
