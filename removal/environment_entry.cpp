#include "removal/environment_entry.h"

namespace {

constexpr TextView kSeparator = u"*?";

std::optional<EnvironmentOperation> OperationOf(char16_t letter) {
  switch (letter) {
    case u'D':
      return EnvironmentOperation::Delete;
    case u'W':
      return EnvironmentOperation::Write;
    case u'U':
      return EnvironmentOperation::RemoveItem;
    default:
      return std::nullopt;
  }
}

EnvironmentScope ScopeOf(char16_t letter) {
  if (letter == u'S') return EnvironmentScope::System;
  if (letter == u'U') return EnvironmentScope::User;
  return EnvironmentScope::ByRights;
}

}  // namespace

std::optional<EnvironmentEntry> ParseEnvironmentEntry(TextView entry) {
  if (entry.size() < 3) return std::nullopt;
  const auto operation = OperationOf(entry[0]);
  if (!operation) return std::nullopt;
  EnvironmentEntry parsed{*operation, ScopeOf(entry[1]), {}, {}};
  if (*operation == EnvironmentOperation::Delete) {
    parsed.Name = Text(entry.substr(2));
    return parsed;
  }
  // Without the separator the name would be empty, and "W" would write the
  // key's unnamed value: such an entry means nothing usable.
  const size_t separator = entry.find(kSeparator);
  if (separator == TextView::npos || separator <= 2) return std::nullopt;
  parsed.Name = Text(entry.substr(2, separator - 2));
  parsed.Value = Text(entry.substr(separator + kSeparator.size()));
  return parsed;
}
