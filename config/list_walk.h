// Walking a numbered list of the configuration, entry by entry.
#pragma once

#include <cstdint>

#include "app/run_state.h"
#include "system/text.h"

enum class Walk { Upwards, Downwards };

// Hands every entry of a numbered list to `handler`, empty ones included;
// `after_each` runs after every entry. The bound is fixed before the first
// entry, because handlers reuse WorkList.
template <typename Handler, typename AfterEach>
void WalkList(TextView section, Walk walk, Handler handler, AfterEach after_each) {
  const int64_t bound = Config().ListBound(section);
  for (int64_t step = 0; step <= bound; ++step) {
    const int64_t index = walk == Walk::Upwards ? step : bound - step;
    handler(Config().ReadEntry(section, static_cast<int32_t>(index)));
    after_each();
  }
}

template <typename Handler>
void WalkList(TextView section, Walk walk, Handler handler) {
  WalkList(section, walk, handler, [] {});
}
