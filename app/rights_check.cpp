#include "app/rights_check.h"

// The membership test of the Administrators and Power Users groups is not
// built yet: every second stage goes on.
void CheckSecondStageRights() {}
