// The Files phase over the simulated Windows: deleting every listed file,
// with the progress bar and the message processing it does per entry. The
// time must grow linearly with the number of entries. With the log (/LOG) a
// line per entry is written too, in a few writes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/list_sections.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "system/sim/sim_windows.h"

namespace {

Text FilePath(int i) {
  return u"C:\\Program Files\\Big Tool\\data\\folder" + DecimalText(i % 97) + u"\\file" + DecimalText(i) +
         u".dat";
}

void RemoveFiles(benchmark::State& state, bool logged) {
  const int entries = int(state.range(0));
  std::string config = "[General]\r\nAppName=Big Tool\r\n[Files]\r\n";
  for (int i = 0; i < entries; ++i) config += std::to_string(i) + "=" + TextToUtf8(FilePath(i)) + "\r\n";

  for (auto _ : state) {
    state.PauseTiming();
    auto sim = std::make_unique<SimWindows>();
    sim->keep_log = false;
    SetPlatform(sim.get());
    ResetRunState();
    ConfigStore() = std::make_unique<IniStore>(IniStore::FromText(Utf8ToText(config)));
    for (int i = 0; i < entries; ++i) sim->AddFile(FilePath(i), "x");
    sim->AddFolder(u"C:\\Logs");
    if (logged) StartRunLog(LogSwitch{u"C:\\Logs\\run.log"}, true);
    state.ResumeTiming();

    const TextList leftovers = WalkListSection(ListSectionOf(ListId::Files));
    EndRunLog(0, u"done", {});

    state.PauseTiming();
    if (logged && !sim->HasFile(u"C:\\Logs\\run.log")) state.SkipWithError("no log");
    if (!leftovers.empty() || sim->HasFile(FilePath(entries - 1))) state.SkipWithError("files stayed");
    ResetRunState();
    sim.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(entries);
  state.counters["ns_per_entry"] = benchmark::Counter(
      double(entries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(RemoveFiles, plain, false)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(RemoveFiles, logged, true)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
