// Owners for the handles and system allocations the Windows layer holds, so
// that every early return releases them.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace win32 {

// A kernel object handle (file, process, ...). Both "no handle" values that
// kernel32 returns, NULL and INVALID_HANDLE_VALUE, count as empty.
class KernelHandle {
 public:
  KernelHandle() = default;
  explicit KernelHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~KernelHandle() { Reset(); }

  KernelHandle(KernelHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  KernelHandle& operator=(KernelHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;

  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  void Reset() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A search started with FindFirstFileW, ended with FindClose.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;

  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

struct CoTaskMemFreeDeleter {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};

struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};

// The argument array of CommandLineToArgvW, released with LocalFree.
using ArgumentArray = std::unique_ptr<LPWSTR, LocalFreeDeleter>;

// A shell item list, released with CoTaskMemFree.
using ItemList = std::unique_ptr<std::remove_pointer_t<PIDLIST_ABSOLUTE>, CoTaskMemFreeDeleter>;

using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;

// A security descriptor that GetSecurityInfo hands out, released with
// LocalFree.
using SecurityDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

}  // namespace win32
