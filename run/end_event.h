// How a first stage that waits for its second copy (/WAIT) learns that the
// copy reached its end. A process ended from outside (TerminateProcess, as
// taskkill /F does) gets whatever exit code its killer chose, 0 included, so
// the exit code alone cannot tell a finished removal from a cut one.
//
// The first stage makes an event before it starts the second copy and hands
// its name on (kEndEventSwitch); the second copy sets it as the last thing
// before its process ends, at every end the program has (the early ends
// with 1 and 1618 included). A copy that was ended from outside, or by a
// fault, never sets it. Made before the start, the event cannot be missed
// by a copy that ends at once, and only SYSTEM, Administrators and the
// user may set it.
#pragma once

#include <optional>

#include "system/text.h"

// The switch of the second copy's command line, followed by the event's
// name: 16 hexadecimal digits.
constexpr TextView kEndEventSwitch = u"/ENDEVENT=";

// The event's full name for the `id` the switch carries.
Text EndEventName(TextView id);

// First stage: a new event with a name nobody can guess; its id for the
// switch, or nothing when none can be made. The log has a line for it.
std::optional<Text> MakeEndEvent();
// First stage, once the second copy has ended: whether it set the event.
bool EndEventWasSet(TextView id);

// The second copy's end: sets the event its switch named (`id`, what follows
// kEndEventSwitch), when it names one.
void SetEndEventOfTheWaitingFirstStage(bool second_stage, TextView id);
