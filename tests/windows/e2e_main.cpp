// Entry of the end-to-end test program.
#include <windows.h>
#include <gtest/gtest.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hook_host.h"
#include "machine.h"

namespace {

// The first of the user's own folders that is a link, if any. A Wine prefix
// links them to the Unix home folder: a test whose protection failed would
// empty what such a folder leads to, outside the test machine.
std::optional<std::wstring> ProfileFolderThatIsALink() {
  std::vector<std::wstring> folders;
  for (int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_MYMUSIC, CSIDL_MYPICTURES, CSIDL_MYVIDEO}) {
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
      folders.push_back(path);
  }
  PWSTR downloads = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &downloads)))
    folders.push_back(downloads);
  CoTaskMemFree(downloads);
  for (const std::wstring& folder : folders) {
    const auto attributes = e2e::Machine::Attributes(folder);
    if (attributes && (*attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return folder;
  }
  return std::nullopt;
}

// Names the programs under test first and removes the run's folders last.
class RunEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::printf(
        "Uninstall.exe: %s (%d-bit, on %d-bit Windows)\nstand-in:      %s\nwindow hook:   %s\n"
        "test folders:  %s\nscreen:        %d x %d\nANSI code page: %u\nOEM code page:  %u\n",
        e2e::Utf8(e2e::UninstallExePath()).c_str(), e2e::ProgramBits(), e2e::WindowsIs64Bit() ? 64 : 32,
        e2e::Utf8(e2e::HelperExePath()).c_str(), e2e::Utf8(WindowHooks()).c_str(),
        e2e::Utf8(e2e::RunRoot()).c_str(), e2e::Machine::ScreenWidth(), e2e::Machine::ScreenHeight(),
        GetACP(), GetOEMCP());
    std::fflush(stdout);
  }
  void TearDown() override {
    e2e::Stop32BitHookHost();
    e2e::RemoveRunRoot();
  }

 private:
  // The hook DLLs the runs use: this program's own, and the 32-bit one a
  // 64-bit test program has set for the 32-bit release.
  static std::wstring WindowHooks() {
    if (sizeof(void*) == 8 && e2e::ProgramBits() == 32)
      return e2e::HookDllPath() + L", " + e2e::Hook32DllPath() + L" through " + e2e::HookHost32ExePath();
    return e2e::HookDllPath();
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const std::optional<std::wstring> link = ProfileFolderThatIsALink()) {
    std::fprintf(stderr,
                 "e2e_tests: %s is a folder link. The tests remove folders and must never reach past the "
                 "test machine: run them in a Wine prefix whose profile folders are folders of its own "
                 "(scripts/run-e2e.sh makes one).\n",
                 e2e::Utf8(*link).c_str());
    return 2;
  }
  try {
    e2e::ProgramBits();
  } catch (const e2e::HarnessError& error) {
    std::fprintf(stderr, "e2e_tests: %s\n", error.what());
    return 2;
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new RunEnvironment);
  return RUN_ALL_TESTS();
}
