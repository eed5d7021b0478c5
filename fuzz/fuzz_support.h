// What the fuzz targets share: the fuzzer's bytes read as the texts a target
// needs, a fresh simulated machine for each input, and the check that stops
// a run when a property does not hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "run/run_state.h"
#include "system/sim/sim_windows.h"
#include "system/text.h"

// Stops the run, so that the fuzzer keeps the input, when `holds` is false.
inline void Require(bool holds, const char* property, TextView detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n  %s\n", property, TextToUtf8(detail).c_str());
  std::abort();
}

// The fuzzer's bytes, taken from the front: single bytes for choices, and
// texts in UTF-8 each ending at a NUL byte (or at the end of the input).
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return rest_.empty(); }

  // The next byte; 0 once the input is used up.
  uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto byte = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }

  // One of `choices`, picked by the next byte.
  template <typename T>
  T Pick(std::initializer_list<T> choices) {
    return choices.begin()[Byte() % choices.size()];
  }

  // The bytes up to the next NUL, which is taken too.
  std::string_view Bytes() {
    const size_t end = rest_.find('\0');
    const std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return field;
  }

  // The next field as text (invalid UTF-8 becomes U+FFFD).
  Text Field() { return Utf8ToText(Bytes()); }

  // Everything not yet taken.
  std::string_view Rest() {
    const std::string_view rest = rest_;
    rest_ = {};
    return rest;
  }

 private:
  std::string_view rest_;
};

// A simulated machine as the host tests start from, made the platform for
// one input; the run state is fresh too.
struct FreshMachine {
  FreshMachine() {
    SetPlatform(&sim);
    ResetRunState();
  }
  ~FreshMachine() { ResetRunState(); }
  FreshMachine(const FreshMachine&) = delete;
  FreshMachine& operator=(const FreshMachine&) = delete;

  SimWindows sim;
};

// A configuration store made from ASCII text, as the program's own.
inline void UseConfig(std::u16string_view text) {
  ConfigStore() = std::make_unique<IniStore>(IniStore::FromText(text));
}
