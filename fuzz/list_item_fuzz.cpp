// The edit of a ";" list in the environment (PATH and the like): one item
// goes, every other item stays as it was and where it was.
//
// Input: the list, NUL, the item.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "removal/environment_removal.h"

namespace {

std::vector<Text> Items(TextView list, bool keep_empty) {
  std::vector<Text> items;
  for (size_t start = 0;;) {
    const size_t end = std::min(list.find(u';', start), list.size());
    if (keep_empty || end > start) items.emplace_back(list.substr(start, end - start));
    if (end == list.size()) return items;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const Text list = input.Field();
  const Text item = input.Field();
  const std::optional<Text> edited = WithoutListItem(list, item);
  const Text shown = list + u" - " + item;

  const std::vector<Text> before = Items(list, false);
  if (!edited) {
    // Nothing found: nothing to write back. An item of one name is found
    // whenever the list holds it, in any ASCII case.
    if (!item.empty() && item.find(u';') == Text::npos)
      for (const Text& present : before)
        Require(!EqualIgnoringAsciiCase(present, item), "an item the list holds is found", shown);
    return 0;
  }

  const std::vector<Text> after = Items(*edited, false);
  // An item of nothing but semicolons names empty items only.
  Require(after.size() < before.size() || (Items(item, false).empty() && after == before),
          "an item went, or only empty ones", shown + u" -> " + *edited);

  // Every item that stays is one of the list's, unchanged and in order: the
  // edit joins, splits and alters none.
  size_t at = 0;
  for (const Text& kept : after) {
    while (at < before.size() && before[at] != kept) ++at;
    Require(at < before.size(), "every item left was in the list, in the same order",
            shown + u" -> " + *edited);
    ++at;
  }

  // An item of one name: exactly the first item equal to it ignoring ASCII
  // letter case goes, the rule that found it.
  if (!item.empty() && item.find(u';') == Text::npos) {
    std::vector<Text> expected = before;
    for (size_t index = 0; index < expected.size(); ++index) {
      if (EqualIgnoringAsciiCase(expected[index], item)) {
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(index));
        break;
      }
    }
    Require(after == expected, "exactly the first equal item goes", shown + u" -> " + *edited);
  }
  return 0;
}
