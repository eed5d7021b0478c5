// Times Uninstall.exe removing a long [Files] list, compared in the same run
// with a plain DeleteFileW loop over files of the same kind.
//
//   wine_bench.exe [--files N] [--rounds R] [--per-folder K] [--profile]
//                  [--uninstall PATH] [--work FOLDER]
//
// Every round makes fresh files for each measurement (N files, all in one
// folder, or K to a folder) and times, in an order that is reversed from one
// round to the next:
//
//   - a DeleteFileW loop over the files: the yardstick;
//   - "Uninstall.exe /T /S" in a folder of its own whose Uninstall.ini lists
//     the files in [Files], from its start until its process has ended;
//   - the same with an empty [Files] list: what a run costs with nothing to
//     delete (starting, reading the configuration, the window, ending);
//   - the same with an empty [Files] list and UninstallFull=1, so that the
//     files go with the installation folder's tree;
//   - with --profile, loops that add to the plain one what the program calls
//     for each entry besides deleting it: a GetFileAttributesW before the
//     delete, a PeekMessageW before and after it, a GetFileAttributesW after
//     it, all of these together, and all but the GetFileAttributesW after;
//     and the PeekMessageW calls alone, without files.
//
// After each measurement every file must be gone. The medians of the rounds
// are reported with the ratio of the uninstaller to the plain loop, in whole
// and with the empty run taken off. Exit code 0 when every run worked, 1 when
// a file stayed or Uninstall.exe failed, 2 when the benchmark itself could
// not arrange its files.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "system/win32/handles.h"
#include "utf8.h"

namespace {

// Long enough for 100,000 entries on a slow machine; a hung run is ended.
constexpr DWORD kRunTimeoutMs = 10 * 60 * 1000;

constexpr double kGoal = 1.3;

struct Options {
  int files = 10000;
  int rounds = 3;
  int per_folder = 0;  // 0: all files in one folder
  bool profile = false;
  std::wstring uninstall;
  std::wstring work;
};

// The benchmark could not do its own part (make a folder, write a file).
struct SetupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What was measured went wrong: a file stayed, or Uninstall.exe failed.
struct RunError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string WithLastError(const std::wstring& what) {
  return Utf8(what) + " (error " + std::to_string(GetLastError()) + ")";
}

double NowMs() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER value{};
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency);
}

std::wstring ModuleFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring TempFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring folder(buffer, length);
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeFolder(const std::wstring& folder) {
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw SetupError(WithLastError(L"cannot make the folder " + folder));
}

void WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  win32::KernelHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw SetupError(WithLastError(L"cannot make the file " + path));
  DWORD written = 0;
  if (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    throw SetupError(WithLastError(L"cannot write the file " + path));
}

// Removes a folder and everything in it; what cannot be removed stays.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  {
    const win32::FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (find) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          RemoveTree(path);
        } else {
          SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(find.Get(), &found));
    }
  }
  RemoveDirectoryW(folder.c_str());
}

// `count` small files named file00000.dat, file00001.dat, ... in `folder`,
// or, with `per_folder` set, that many to each of its subfolders part000,
// part001, ...
std::vector<std::wstring> MakeFiles(const std::wstring& folder, int count, int per_folder) {
  MakeFolder(folder);
  std::vector<std::wstring> files;
  files.reserve(static_cast<size_t>(count));
  std::wstring part = folder;
  for (int index = 0; index < count; ++index) {
    wchar_t name[32];
    if (per_folder > 0 && index % per_folder == 0) {
      std::swprintf(name, 32, L"\\part%03d", index / per_folder);
      part = folder + name;
      MakeFolder(part);
    }
    std::swprintf(name, 32, L"\\file%05d.dat", index);
    files.push_back(part + name);
    WriteWholeFile(files.back(), "a file to delete, number " + std::to_string(index) + "\r\n");
  }
  return files;
}

void ExpectAllGone(const std::vector<std::wstring>& files, const char* what) {
  const auto left = std::count_if(files.begin(), files.end(), Exists);
  if (left != 0)
    throw RunError(std::string(what) + ": " + std::to_string(left) + " of " + std::to_string(files.size()) +
                   " files are still there");
}

// --- The loops ------------------------------------------------------------------------------

// What a loop calls for each file besides DeleteFileW.
struct Loop {
  bool attributes_before = false;  // GetFileAttributesW before the delete
  bool messages = false;           // PeekMessageW before and after the delete
  bool attributes_after = false;   // GetFileAttributesW after the delete
};

double TimeLoop(const std::vector<std::wstring>& files, Loop loop) {
  MSG message;
  const double start = NowMs();
  for (const std::wstring& file : files) {
    if (loop.attributes_before) GetFileAttributesW(file.c_str());
    if (loop.messages) PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    DeleteFileW(file.c_str());
    if (loop.messages) PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    if (loop.attributes_after) GetFileAttributesW(file.c_str());
  }
  return NowMs() - start;
}

// What looking at an empty message queue costs by itself.
double TimePeekAlone(int files) {
  MSG message;
  const double start = NowMs();
  for (int index = 0; index < files; ++index) {
    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
  }
  return NowMs() - start;
}

double MeasureLoop(const std::wstring& folder, const Options& options, Loop loop, const char* what) {
  const std::vector<std::wstring> files = MakeFiles(folder, options.files, options.per_folder);
  const double ms = TimeLoop(files, loop);
  ExpectAllGone(files, what);
  RemoveTree(folder);
  return ms;
}

// --- Uninstall.exe ------------------------------------------------------------------------------

// How the installation's files are to go: listed one by one, or with the
// installation folder's tree.
enum class Removal { Listed, Tree };

// An installation folder with a copy of Uninstall.exe and an Uninstall.ini,
// and `count` files in its data subfolder that the configuration lists or
// removes with the whole tree. Returns the files.
std::vector<std::wstring> ArrangeInstallation(const std::wstring& folder, const Options& options, int count,
                                              Removal removal) {
  MakeFolder(folder);
  const std::wstring exe = folder + L"\\Uninstall.exe";
  if (!CopyFileW(options.uninstall.c_str(), exe.c_str(), FALSE))
    throw SetupError(WithLastError(L"cannot copy " + options.uninstall + L" to " + exe));
  const std::vector<std::wstring> files = MakeFiles(folder + L"\\data", count, options.per_folder);

  // UTF-8 with its byte-order mark, so any path reads back as written.
  std::string ini =
      "\xEF\xBB\xBF[General]\r\nAppName=Wine Bench\r\nAppVersion=1.0\r\nInstallDir=" + Utf8(folder) +
      (removal == Removal::Tree ? "\r\nUninstallFull=1" : "") + "\r\n\r\n[Files]\r\n";
  ini.reserve(ini.size() + files.size() * (folder.size() + 40));
  if (removal == Removal::Listed) {
    for (size_t index = 0; index < files.size(); ++index)
      ini += std::to_string(index) + "=" + Utf8(files[index]) + "\r\n";
  }
  WriteWholeFile(folder + L"\\Uninstall.ini", ini);
  return files;
}

// Starts "Uninstall.exe /T /S" in `folder` and waits until its process has
// ended. Returns the time from the start to the end.
double TimeUninstall(const std::wstring& folder) {
  const std::wstring exe = folder + L"\\Uninstall.exe";
  std::wstring command = L"\"" + exe + L"\" /T /S";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};

  const double start = NowMs();
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &started))
    throw RunError(WithLastError(L"cannot start " + exe));
  const win32::KernelHandle process(started.hProcess);
  const win32::KernelHandle thread(started.hThread);
  const DWORD waited = WaitForSingleObject(process.Get(), kRunTimeoutMs);
  const double ms = NowMs() - start;

  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(process.Get(), 1);
    throw RunError("Uninstall.exe did not end within " + std::to_string(kRunTimeoutMs / 1000) + " s");
  }
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  if (code != 0) throw RunError("Uninstall.exe ended with exit code " + std::to_string(code));
  return ms;
}

double MeasureUninstall(const std::wstring& folder, const Options& options, int count, Removal removal,
                        const char* what) {
  const std::vector<std::wstring> files = ArrangeInstallation(folder, options, count, removal);
  const double ms = TimeUninstall(folder);
  ExpectAllGone(files, what);
  // Its own files are left to the script it started, which waits two
  // seconds; the folder goes now, and the script finds nothing left to do.
  RemoveTree(folder);
  return ms;
}

// --- Rounds and report ------------------------------------------------------------------------------

enum Kind {
  kPlainLoop,
  kUninstallList,
  kUninstallEmpty,
  kUninstallTree,
  // With --profile only:
  kBeforeLoop,
  kMessagesLoop,
  kAfterLoop,
  kProgramLoop,
  kSkipAfterLoop,
  kPeekAlone,
  kKindCount
};

constexpr int kHeadlineKinds = kBeforeLoop;

constexpr std::array<const char*, kKindCount> kKindNames = {"DeleteFileW loop",
                                                            "Uninstall.exe /T /S, listed files",
                                                            "Uninstall.exe /T /S, empty [Files]",
                                                            "Uninstall.exe /T /S, UninstallFull tree",
                                                            "loop + GetFileAttributesW before",
                                                            "loop + PeekMessageW before and after",
                                                            "loop + GetFileAttributesW after",
                                                            "loop + all of these, as the program calls them",
                                                            "the same without GetFileAttributesW after",
                                                            "PeekMessageW alone, twice per file, no files"};

double Measure(Kind kind, const std::wstring& folder, const Options& options) {
  const char* what = kKindNames[kind];
  switch (kind) {
    case kPlainLoop:
      return MeasureLoop(folder, options, Loop{}, what);
    case kUninstallList:
      return MeasureUninstall(folder, options, options.files, Removal::Listed, what);
    case kUninstallEmpty:
      return MeasureUninstall(folder, options, 0, Removal::Listed, what);
    case kUninstallTree:
      return MeasureUninstall(folder, options, options.files, Removal::Tree, what);
    case kBeforeLoop:
      return MeasureLoop(folder, options, Loop{true, false, false}, what);
    case kMessagesLoop:
      return MeasureLoop(folder, options, Loop{false, true, false}, what);
    case kAfterLoop:
      return MeasureLoop(folder, options, Loop{false, false, true}, what);
    case kProgramLoop:
      return MeasureLoop(folder, options, Loop{true, true, true}, what);
    case kSkipAfterLoop:
      return MeasureLoop(folder, options, Loop{true, true, false}, what);
    case kPeekAlone:
      return TimePeekAlone(options.files);
    case kKindCount:
      break;
  }
  return 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

using Times = std::array<std::vector<double>, kKindCount>;

void Report(const Options& options, int kinds, const Times& times) {
  std::array<double, kKindCount> median{};
  for (int kind = 0; kind < kinds; ++kind) median[size_t(kind)] = Median(times[size_t(kind)]);
  const double files = options.files;
  const double plain = median[kPlainLoop];
  const double listed = median[kUninstallList];
  const double empty = median[kUninstallEmpty];

  std::printf("\nMedians of %d rounds, %d files:\n", options.rounds, options.files);
  for (int kind = 0; kind < kinds; ++kind) {
    const double ms = median[size_t(kind)];
    std::printf("  %-48s %9.1f ms", kKindNames[size_t(kind)], ms);
    if (kind == kUninstallEmpty) {
      std::printf("   fixed cost of a run\n");
    } else if (kind == kUninstallList || kind == kUninstallTree) {
      std::printf("   %7.1f us per file, fixed cost taken off, %.2f x the plain loop\n",
                  (ms - empty) * 1000.0 / files, (ms - empty) / plain);
    } else {
      std::printf("   %7.1f us per file, %.2f x the plain loop\n", ms * 1000.0 / files, ms / plain);
    }
  }

  const double ratio = listed / plain;
  const double per_file_ratio = (listed - empty) / plain;
  std::printf(
      "\nUninstall.exe / DeleteFileW loop: %.2f in whole (goal %s), %.2f per file (goal %s);"
      " goal: at most %.1f\n",
      ratio, ratio <= kGoal ? "met" : "missed", per_file_ratio, per_file_ratio <= kGoal ? "met" : "missed",
      kGoal);
}

bool ReadOptions(int argc, wchar_t** argv, Options& options) {
  for (int index = 1; index < argc; ++index) {
    const std::wstring name = argv[index];
    if (name == L"--profile") {
      options.profile = true;
      continue;
    }
    if (index + 1 >= argc) return false;
    const wchar_t* value = argv[++index];
    if (name == L"--files") {
      options.files = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (name == L"--rounds") {
      options.rounds = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (name == L"--per-folder") {
      options.per_folder = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (name == L"--uninstall") {
      options.uninstall = value;
    } else if (name == L"--work") {
      options.work = value;
    } else {
      return false;
    }
  }
  if (options.uninstall.empty()) options.uninstall = ModuleFolder() + L"\\Uninstall.exe";
  if (options.work.empty())
    options.work = TempFolder() + L"\\uninstall-wine-bench-" + std::to_wstring(GetCurrentProcessId());
  // The folder names have room for 1000 parts and the file names for
  // 100,000 files.
  return options.files > 0 && options.files <= 100000 && options.rounds > 0 && options.per_folder >= 0 &&
         (options.per_folder == 0 || (options.files - 1) / options.per_folder < 1000);
}

int Run(const Options& options) {
  if (!Exists(options.uninstall))
    throw SetupError("no Uninstall.exe at " + Utf8(options.uninstall) + " (give --uninstall)");
  MakeFolder(options.work);
  const int kinds = options.profile ? kKindCount : kHeadlineKinds;
  std::printf("Uninstall.exe under Wine against a DeleteFileW loop: %d files", options.files);
  if (options.per_folder > 0) std::printf(", %d to a folder", options.per_folder);
  std::printf(", %d rounds\n", options.rounds);
  std::fflush(stdout);

  // The first start of a program in a fresh Wine prefix loads more than
  // later ones; warm up once, untimed.
  Measure(kUninstallEmpty, options.work + L"\\warm-up", options);

  Times times;
  for (int round = 0; round < options.rounds; ++round) {
    const std::wstring folder = options.work + L"\\round" + std::to_wstring(round + 1);
    MakeFolder(folder);
    const double start = NowMs();
    for (int step = 0; step < kinds; ++step) {
      const auto kind = static_cast<Kind>(round % 2 == 0 ? step : kinds - 1 - step);
      times[size_t(kind)].push_back(Measure(kind, folder + L"\\kind" + std::to_wstring(kind), options));
    }
    RemoveTree(folder);
    std::printf(
        "  round %d: plain loop %.1f ms, Uninstall.exe %.1f ms, empty run %.1f ms, tree %.1f ms"
        " (round with its files: %.1f s)\n",
        round + 1, times[kPlainLoop].back(), times[kUninstallList].back(), times[kUninstallEmpty].back(),
        times[kUninstallTree].back(), (NowMs() - start) / 1000.0);
    std::fflush(stdout);
  }
  RemoveTree(options.work);
  Report(options, kinds, times);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // LF line ends, also when the output goes to a pipe.
  _setmode(_fileno(stdout), _O_BINARY);
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::printf(
        "usage: wine_bench.exe [--files N] [--rounds R] [--per-folder K] [--profile]\n"
        "                      [--uninstall PATH] [--work FOLDER]\n");
    return 2;
  }
  int code = 0;
  try {
    return Run(options);
  } catch (const RunError& error) {
    std::printf("wine_bench: %s\n", error.what());
    code = 1;
  } catch (const std::exception& error) {
    std::printf("wine_bench: %s\n", error.what());
    code = 2;
  }
  RemoveTree(options.work);
  return code;
}
