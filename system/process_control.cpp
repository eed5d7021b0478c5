#include "system/process_control.h"

#include "system/platform.h"
#include "system/process_runner.h"

namespace {

// The first stage that started this process, when it runs this program
// too: with /WAIT it waits for this one, and its exit code is the run's.
// -1 when there is none.
int32_t FirstStageId(const std::vector<ProcessEntry>& processes, int32_t own_id) {
  int32_t parent = -1;
  for (const ProcessEntry& process : processes)
    if (process.id == own_id) parent = process.parent_id;
  const Text own_name = Sys().SystemUpper(FileNamePart(Sys().ModulePath()));
  for (const ProcessEntry& process : processes)
    if (process.id == parent && process.id != own_id && Sys().SystemUpper(process.exe_file) == own_name)
      return parent;
  return -1;
}

}  // namespace

int32_t FindProcessByExe(const Text& path) {
  if (path.empty()) return -1;
  std::optional<std::vector<ProcessEntry>> processes = Sys().ListProcesses();
  if (!processes) return -1;
  // Only the file name counts: the same program started from another
  // folder is the same program. This process and the first stage waiting
  // for it are passed over: a listed file with the program's own name
  // would otherwise end the run itself.
  const Text target = Sys().SystemUpper(FileNamePart(path));
  const int32_t own_id = Sys().CurrentProcessId();
  const int32_t first_stage_id = FirstStageId(*processes, own_id);
  for (const ProcessEntry& process : *processes) {
    if (process.id == own_id || process.id == first_stage_id) continue;
    if (Sys().SystemUpper(process.exe_file) == target) return process.id;
  }
  return -1;
}

bool KillProcess(int32_t process_id) {
  const bool ended = Sys().EndProcessById(process_id, 0);
  // Termination goes on in the system after the call; this short pause is
  // all the waiting there is.
  ShortDelay();
  return ended;
}
