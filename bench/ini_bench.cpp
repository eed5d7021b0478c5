// Loading a large configuration and walking its [Files] list, as the
// removal does: the time must grow linearly with the number of entries.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "config/ini_store.h"
#include "run/run_state.h"
#include "system/sim/sim_windows.h"

// Heap accounting, to report the peak memory of a load and walk.
namespace {
std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};
}  // namespace

void* operator new(size_t size) {
  void* block = std::malloc(size + 16);
  if (!block) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  size_t now = live_bytes += size;
  size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + 16;
}
void operator delete(void* pointer) noexcept {
  if (!pointer) return;
  void* block = static_cast<char*>(pointer) - 16;
  live_bytes -= *static_cast<size_t*>(block);
  std::free(block);
}
void operator delete(void* pointer, size_t) noexcept { operator delete(pointer); }

namespace {

std::string MakeConfig(int entries) {
  std::string text = "[General]\r\nAppName=Big Tool\r\nAppVersion=1.0\r\n[Files]\r\n";
  for (int i = 0; i < entries; ++i)
    text += std::to_string(i) + "=C:\\Program Files\\Big Tool\\data\\folder" + std::to_string(i % 97) +
            "\\file" + std::to_string(i) + ".dat\r\n";
  return text;
}

void LoadAndWalkFiles(benchmark::State& state) {
  SimWindows sim;
  SetPlatform(&sim);
  const int entries = int(state.range(0));
  sim.AddFile(u"C:\\Program Files\\Big Tool\\Uninstall.ini", MakeConfig(entries));
  size_t peak = 0;
  for (auto _ : state) {
    size_t before = live_bytes.load();
    peak_bytes = before;
    IniStore store = IniStore::Open(u"C:\\Program Files\\Big Tool\\Uninstall.ini");
    size_t characters = 0;
    const int32_t bound = store.ListBound(u"Files");
    for (int32_t i = 0; i <= bound; ++i) characters += store.ReadEntry(u"Files", i).size();
    benchmark::DoNotOptimize(characters);
    peak = peak_bytes.load() - before;
  }
  state.SetComplexityN(entries);
  state.counters["peak_MiB"] = double(peak) / (1024.0 * 1024.0);
  state.counters["ns_per_entry"] = benchmark::Counter(
      double(entries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The walk alone, over a store loaded once: one key look-up per entry.
void WalkFiles(benchmark::State& state) {
  SimWindows sim;
  SetPlatform(&sim);
  const int entries = int(state.range(0));
  IniStore store = IniStore::FromText(Utf8ToText(MakeConfig(entries)));
  for (auto _ : state) {
    size_t characters = 0;
    const int32_t bound = store.ListBound(u"Files");
    for (int32_t i = 0; i <= bound; ++i) characters += store.ReadEntry(u"Files", i).size();
    benchmark::DoNotOptimize(characters);
  }
  state.SetComplexityN(entries);
  state.counters["ns_per_entry"] = benchmark::Counter(
      double(entries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(LoadAndWalkFiles)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(WalkFiles)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
