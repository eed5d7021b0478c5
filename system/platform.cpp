#include "system/platform.h"

namespace {
Platform* current_platform = nullptr;
}

Platform& Sys() { return *current_platform; }
void SetPlatform(Platform* platform) { current_platform = platform; }
