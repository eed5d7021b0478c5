#include "tests/property/property_run.h"

#include <algorithm>
#include <exception>

#include "run/run_state.h"
#include "system/registry.h"

namespace {

// The user of a shown run: answers drawn from the scenario's seed. A
// question about a running program gets Retry at most twice in a row, so
// that a program that never ends cannot keep the run asking. Seed 0: Yes,
// Ignore and OK.
std::function<int(const SimBox&)> User(uint32_t seed) {
  if (seed == 0)
    return [](const SimBox& box) {
      const uint32_t buttons = box.style & 0xF;
      return buttons == mb::AbortRetryIgnore ? mb::IdIgnore : buttons == mb::YesNo ? mb::IdYes : mb::IdOk;
    };
  return [state = uint64_t{seed}, retries = 0](const SimBox& box) mutable {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto roll = static_cast<int>((state >> 33) % 100);
    switch (box.style & 0xF) {
      case mb::AbortRetryIgnore:
        if (roll < 5) return mb::IdAbort;
        if (roll < 40 && retries < 2) {
          ++retries;
          return mb::IdRetry;
        }
        retries = 0;
        return mb::IdIgnore;
      case mb::YesNo:
        return roll < 50 ? mb::IdYes : mb::IdNo;
      default:
        return mb::IdOk;
    }
  };
}

}  // namespace

namespace {

SimWindows Arranged(const Scenario& scenario) {
  SimWindows sim;
  Arrange(scenario, sim);
  if (!scenario.run.silent) sim.answer = User(scenario.run.answer_seed);
  return sim;
}

}  // namespace

PreparedScenario::PreparedScenario(Scenario scenario, bool calls_may_fail)
    : scenario_(std::move(scenario)),
      before_(Arranged(scenario_)),
      allowed_(scenario_, before_, calls_may_fail),
      arranged_(Arranged(scenario_)),
      start_(arranged_.Snapshot()) {}

RunOutcome PreparedScenario::Run(const PlatformWrapper& wrap) const {
  SimWindows sim = arranged_;
  const size_t first_start = sim.starts.size();
  RunOutcome outcome;
  std::vector<Text> arguments = {u"/T"};
  if (scenario_.run.silent) arguments.push_back(u"/S");
  try {
    outcome.exit_code = sim.RunProgram(arguments, wrap ? wrap(sim) : nullptr);
    outcome.ended_at_once = sim.ended_at_once;
    sim.RunWhatWasLeftBehind(first_start);
  } catch (const std::exception& error) {
    outcome.violations.push_back(std::string("the run broke off: ") + error.what());
  }
  ResetRunState();
  if (sim.open_registry_keys != 0) outcome.violations.push_back("registry keys left open");
  if (sim.open_process_handles != 0) outcome.violations.push_back("process handles left open");
  for (std::string& violation : allowed_.Unnamed(start_, sim.Snapshot()))
    outcome.violations.push_back(std::move(violation));
  return outcome;
}

RunOutcome RunScenario(const Scenario& scenario, const PlatformWrapper& wrap) {
  return PreparedScenario(scenario).Run(wrap);
}

namespace {

// Takes away runs of `count` elements of `list`, then shorter runs down to
// one at a time, while the scenario still fails: most of a generated
// scenario has nothing to do with a failure, and goes in a few large steps.
template <typename T>
bool ShrinkList(Scenario& scenario, std::vector<T> Scenario::*list,
                const std::function<bool(const Scenario&)>& fails) {
  bool smaller = false;
  for (size_t count = std::max<size_t>((scenario.*list).size() / 2, 1); count >= 1; count /= 2) {
    for (size_t at = 0; at < (scenario.*list).size();) {
      Scenario candidate = scenario;
      auto& elements = candidate.*list;
      const auto first = elements.begin() + static_cast<std::ptrdiff_t>(at);
      elements.erase(first, first + static_cast<std::ptrdiff_t>(std::min(count, elements.size() - at)));
      if (fails(candidate)) {
        scenario = std::move(candidate);
        smaller = true;
      } else {
        at += count;
      }
    }
    if (count == 1) break;
  }
  return smaller;
}

}  // namespace

Scenario Shrink(Scenario scenario, const std::function<bool(const Scenario&)>& fails) {
  while (ShrinkList(scenario, &Scenario::config, fails) | ShrinkList(scenario, &Scenario::items, fails)) {
  }
  return scenario;
}

std::string Report(const Scenario& scenario, const RunOutcome& outcome) {
  std::string text =
      "seed " + std::to_string(scenario.seed) + ", exit code " + std::to_string(outcome.exit_code) + ":\n";
  // The first few tell what is wrong; the rest would hide the configuration.
  constexpr size_t kShown = 12;
  for (size_t at = 0; at < outcome.violations.size() && at < kShown; ++at)
    text += "  " + outcome.violations[at] + "\n";
  if (outcome.violations.size() > kShown)
    text += "  ... and " + std::to_string(outcome.violations.size() - kShown) + " more\n";
  text += "configuration:\n" + TextToUtf8(ConfigText(scenario)) +
          "machine besides its own folders and keys:\n" + DescribeItems(scenario);
  return text;
}

std::string CheckSeed(uint64_t seed, bool shrink) {
  const Scenario scenario = GenerateScenario(seed);
  const RunOutcome outcome = RunScenario(scenario);
  if (outcome.violations.empty()) return std::string();
  if (!shrink) return Report(scenario, outcome);
  const Scenario smallest =
      Shrink(scenario, [](const Scenario& candidate) { return !RunScenario(candidate).violations.empty(); });
  return Report(smallest, RunScenario(smallest));
}
