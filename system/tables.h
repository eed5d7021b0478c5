// Tables of rows that are found by their id: each row stands at the index of
// its id, which the table's own file checks when it is compiled.
#pragma once

#include <cstddef>

// Whether every row of `rows` stands at the index its `id` names.
template <typename Row, size_t N>
constexpr bool RowsInTheOrderOfTheirIds(const Row (&rows)[N]) {
  for (size_t at = 0; at < N; ++at)
    if (static_cast<size_t>(rows[at].id) != at) return false;
  return true;
}
