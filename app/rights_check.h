#pragma once

// Second stage: returns when no rights are asked for or they are present;
// otherwise ends the process with exit code 1.
void CheckSecondStageRights();
