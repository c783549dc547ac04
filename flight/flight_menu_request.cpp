/*
 * Holds the requests that parts of the flight leave for each other in one shared record. Setters
 * overwrite and getters only read, so a request stands until someone writes over it; nothing is
 * queued.
 */
#include "flight/flight_menu_request.h"

#include "services/state_reset.h"
#include "platform/trace.h"

namespace {
struct FlightRequests {
  int32_t menuRequest = 0;
  int32_t endPending = 0;
  int32_t endKind = 0;
  int32_t endChoice = 0;
};
FlightRequests g_requests;
// The variable exists for its initialiser, which registers the reset at start-up. Assigning a
// fresh record clears every request together.
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset([] { g_requests = FlightRequests{}; });
}  // namespace

void RequestFlightMenu(int32_t request) { g_requests.menuRequest = request; }
int32_t GetFlightMenuRequest() { return g_requests.menuRequest; }

// A pending value of 0 withdraws the request, but kind is stored all the same. The choice made
// earlier is left alone.
void RequestMissionEndDialog(int32_t pending, int32_t kind) {
  g_requests.endPending = pending;
  g_requests.endKind = kind;
  if (pending != 0 && platform::TraceEnabled("endflight")) platform::Trace("endflight request %d", kind);
}
int32_t IsMissionEndDialogPending() { return g_requests.endPending; }
int32_t GetMissionEndKind() { return g_requests.endKind; }

void SetMissionEndChoice(int32_t choice) {
  if (choice >= kEndChoiceFlyOn && choice <= kEndChoiceReplay) g_requests.endChoice = choice;
}
int32_t GetMissionEndChoice() { return g_requests.endChoice; }
