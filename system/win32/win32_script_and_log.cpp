// The script and the log on real Windows: files and folders made new, the
// time, the system's error, and appending to the log.
#include <algorithm>
#include <memory>

#include "system/win32/handles.h"
#include "system/win32/new_file.h"
#include "system/win32/place_handles.h"
#include "system/win32/wide_text.h"
#include "system/win32/win32_platform.h"

using win32::DeleteThrough;
using win32::FinalPathOf;
using win32::FromWide;
using win32::IdentityThrough;
using win32::kShareAll;
using win32::SameName;
using win32::ToWide;
using win32::WriteNewFile;

namespace {

// Appending only: every write goes to the end of the file, also when
// another copy of the program appends between two writes; reading, for the
// first bytes.
constexpr DWORD kAppendAccess = FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// An existing log is opened sharing deletion too: another copy that has just
// made the file holds it with the right to delete it again, and an open that
// did not share that would be refused (a sharing violation) and send this
// copy's lines to the default file. A deletion or a rename meanwhile changes
// nothing: the handle still writes into the file it checked.
win32::KernelHandle OpenForAppending(const std::wstring& path) {
  return win32::KernelHandle(CreateFileW(path.c_str(), kAppendAccess, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

bool Win32Platform::CreateNewFile(const Text& path, const std::string& bytes) {
  return WriteNewFile(ToWide(path), bytes);
}

bool Win32Platform::CreateNewFolder(const Text& path) {
  // Fails when anything has the name already, a link too, which is not
  // followed.
  return CreateDirectoryW(ToWide(path).c_str(), nullptr) != FALSE;
}

LocalTime Win32Platform::Now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

SystemError Win32Platform::LastError() {
  // Read before anything else can overwrite it.
  const DWORD code = GetLastError();
  wchar_t* raw = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const std::unique_ptr<wchar_t, win32::LocalFreeDeleter> words(raw);
  Text text = length != 0 && words ? FromWide(words.get(), length) : Text();
  // The system ends its words with a line break.
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
    text.pop_back();
  return {code, text};
}

AppendOutcome Win32Platform::AppendToFile(
    const Text& path, const std::optional<Text>& expected, size_t head_size,
    const std::function<std::optional<std::string>(const AppendTarget&)>& bytes_for) {
  const std::wstring wide = ToWide(path);
  win32::KernelHandle file = OpenForAppending(wide);
  bool made = false;
  if (!file && GetLastError() == ERROR_FILE_NOT_FOUND) {
    // Made new without following a link at its end: one that stands there by
    // now would otherwise have the file it leads to made.
    file = win32::KernelHandle(CreateFileW(wide.c_str(), kAppendAccess | DELETE, kShareReadWrite, nullptr,
                                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
    made = static_cast<bool>(file);
    // Another copy of the program made it meanwhile.
    if (!file && GetLastError() == ERROR_FILE_EXISTS) file = OpenForAppending(wide);
  }
  if (!file) return AppendOutcome::Failed;
  // A file made for this call goes again when nothing is written to it.
  const auto undo = [&] {
    if (made) DeleteThrough(file.Get());
  };
  if (expected) {
    const std::optional<Text> final_path = FinalPathOf(file.Get());
    if (!final_path || !SameName(*final_path, *expected)) {
      undo();
      return AppendOutcome::Elsewhere;
    }
  }
  AppendTarget target;
  // A device is not read: a console or a port would wait for input.
  target.disk_file = GetFileType(file.Get()) == FILE_TYPE_DISK;
  if (target.disk_file) {
    target.identity = IdentityThrough(file.Get());
    target.head.resize(std::min<size_t>(head_size, 1u << 20));
    DWORD read = 0;
    if (!target.head.empty() &&
        !ReadFile(file.Get(), target.head.data(), static_cast<DWORD>(target.head.size()), &read, nullptr)) {
      undo();
      return AppendOutcome::Failed;
    }
    target.head.resize(read);
  }
  const std::optional<std::string> bytes = bytes_for(target);
  if (!bytes) {
    undo();
    return AppendOutcome::Declined;
  }
  // The handle writes at the end whatever was read; this keeps a system
  // that would write where the reading stopped from writing over the log.
  SetFilePointerEx(file.Get(), LARGE_INTEGER{}, nullptr, FILE_END);
  size_t written = 0;
  while (written < bytes->size()) {
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes->size() - written, size_t{1} << 20));
    DWORD done = 0;
    if (!WriteFile(file.Get(), bytes->data() + written, chunk, &done, nullptr) || done == 0)
      return AppendOutcome::Failed;
    written += done;
  }
  return AppendOutcome::Appended;
}
