// What the window procedure, the flight room and the in-flight pages tell each other: the options
// request (a right click during a flight), and the end-of-mission request and the choice made.
#pragma once
#include <cstdint>

void RequestFlightMenu(int32_t request);
// The request the flight room's tick reads (and clears with RequestFlightMenu(0)).
int32_t GetFlightMenuRequest();
// The options request is that one flag.
inline void SetOptionsRequested(int32_t flag) { RequestFlightMenu(flag); }
inline int32_t IsOptionsRequested() { return GetFlightMenuRequest(); }

// Kinds of the end-of-mission request.
constexpr int32_t kEndRequestedByPlayer = 1, kEndPilotKilled = 2, kEndAircraftCrashed = 3, kEndLanded = 4;
// The end choices.
constexpr int32_t kEndChoiceFlyOn = 0, kEndChoiceQuit = 1, kEndChoiceAbort = 2, kEndChoiceEnd = 3, kEndChoiceReplay = 4;

// With VOREL_TRACE=endflight a request that is made pending prints "endflight request <kind>".
void RequestMissionEndDialog(int32_t pending, int32_t kind);
int32_t IsMissionEndDialogPending();
int32_t GetMissionEndKind();
// A choice outside 0-4 is refused: the one in force stays.
void SetMissionEndChoice(int32_t choice);
int32_t GetMissionEndChoice();
