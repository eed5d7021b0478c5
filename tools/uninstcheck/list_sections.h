// The [Messages] the program shows (its lists: app/list_sections.h; its
// [General] settings: config/settings.h).
#pragma once

#include "system/text.h"

// The [Messages] numbers the program shows.
inline constexpr TextView kMessageNumbers[] = {u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"9", u"10"};
