// Deleting one value from a large INI file of another application and
// writing the file back whole, as the INIValues phase does: the time must
// grow linearly with the number of keys.
#include <benchmark/benchmark.h>

#include <string>

#include "config/ini_file_writer.h"
#include "config/ini_store.h"
#include "system/sim/sim_windows.h"

namespace {

const Text kPath = u"C:\\ProgramData\\Vendor\\big.ini";

std::string MakeFile(int keys) {
  std::string text = "; a large file\r\n[Plugins]\r\n";
  for (int i = 0; i < keys; ++i)
    text += "Plugin" + std::to_string(i) + " = C:\\Plugins\\p" + std::to_string(i) + ".dll\r\n";
  return "\xEF\xBB\xBF" + text;
}

void DeleteValueAndRewrite(benchmark::State& state) {
  SimWindows sim;
  sim.keep_log = false;
  SetPlatform(&sim);
  const int keys = int(state.range(0));
  const std::string original = MakeFile(keys);
  for (auto _ : state) {
    state.PauseTiming();
    sim.AddFile(kPath, original);
    state.ResumeTiming();
    IniStore store = IniStore::Open(kPath);
    store.DeleteKey(u"plugins", u"PLUGIN" + DecimalText(keys / 2));
    benchmark::DoNotOptimize(UpdateFile(store, kPath));
  }
  state.SetComplexityN(keys);
  state.counters["ns_per_key"] = benchmark::Counter(
      double(keys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(DeleteValueAndRewrite)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
