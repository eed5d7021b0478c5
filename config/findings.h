// Every mistake in a configuration file that can be named, and every reason a
// removal step passes an entry over: one table of kinds, each with a stable
// code, a severity and its words. The checker for configuration files and the
// program's own reports use the same table, so an author finds a line of
// either under the same code in the configuration reference.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "system/text.h"

enum class Severity { Note, Warning, Error };

enum class FindingCode : uint8_t {
  // The file as a whole.
  FileNotFound,
  FileUnreadable,
  NoAppName,
  OddByteCount,
  // What the reading rules ignore or read otherwise than written.
  BeforeFirstSection,
  RepeatedSection,
  RepeatedKey,
  KeyWithoutEquals,
  TextHoldsNul,
  TruthValue,
  UnknownSection,
  UnknownKey,
  UnusedMessage,
  MessageTooLong,
  // Numbered lists.
  ListBoundNotNumber,
  ListBoundNegative,
  ListBoundFar,
  ListKeyNotIndex,
  ListKeyBeyondBound,
  EmptyEntry,
  // Entries that a removal step passes over, or reads otherwise than meant.
  CommandFields,
  RegistryNoBackslash,
  RegistryViewCode,
  RegistryViewCodeMissing,
  RegistryRootName,
  RegistryEmptyName,
  RegistryProtectedKey,
  RegistryValueSeparator,
  EnvironmentShort,
  EnvironmentOperation,
  EnvironmentSeparator,
  EnvironmentWindowsVariable,
  EnvironmentScopeLetter,
  IniValueFields,
  AssemblyWithoutTool,
  OwnFile,
  InstallDirListed,
  // What an elevated run does not act through.
  UntrustedLink,
  MovedMeanwhile,
  ChangeableByOthers,
  ConfigChangeableByOthers,
  // Command entries and command lines.
  ShowKeyword,
  YesField,
  ConditionalForm,
  ConditionalAction,
  QuestionForm,
  VerbArgument,
  StopAfterRemoval,
  SettingsQuestionEmpty,
  // Placeholders.
  PlaceholderCase,
  PlaceholderInParameters,
  PlaceholderNotExpanded,
  PlaceholderCmdCharacters,
  PlaceholderInPath,
  // Paths and folders.
  RelativePath,
  PathWildcard,
  FolderTrailingBackslash,
  FullRemovalOwnFolder,
  TreeRefused,
  KnownFolderByDefault,
  ProgramGroupOutside,
};

struct FindingKind {
  FindingCode code;
  std::string_view name;  // the stable code: "registry-view-code"
  Severity severity;
  // The words, with {1}, {2}, ... where the entry's specifics go.
  TextView words;
};

// The whole table, in the order of FindingCode.
const std::vector<FindingKind>& FindingKinds();
const FindingKind& KindOf(FindingCode code);
std::string_view SeverityName(Severity severity);

// Why an entry is passed over (or otherwise read than written): the kind and
// the entry's specifics.
struct PassOver {
  FindingCode code{};
  std::vector<Text> specifics;

  // The kind's words with the specifics put in.
  Text Words() const;
};

// The reasons for a text of the configuration that holds a NUL: an entry of
// a list, a key or section name, a value of a key.
PassOver NulInEntry(TextView section, int32_t index);
PassOver NulInName(TextView section, TextView key);
PassOver NulInValue(TextView section, TextView key);

// Fills `why` when the caller asked for the reason, and returns nothing, for
// a parser to return: `return PassedOver(why, FindingCode::..., {...});`.
std::nullopt_t PassedOver(PassOver* why, FindingCode code, std::vector<Text> specifics = {});
