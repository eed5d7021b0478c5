#pragma once

#include <cstdint>

// Relative identifiers of the built-in groups that hold the rights to
// remove an application.
constexpr uint32_t kAdministratorsRid = 544;
constexpr uint32_t kPowerUsersRid = 547;

// True when this process counts as a member of the built-in group `rid`:
// the group is in its token, enabled and not for deny only.
bool IsGroupMember(uint32_t rid);
bool IsAdmin();
bool IsPowerUser();
// Power Users is asked only when the answer for Administrators is no.
bool IsAdminOrPowerUser();

// Second stage: returns when no rights are asked for or they are present;
// otherwise ends the process with exit code 1.
void CheckSecondStageRights();
