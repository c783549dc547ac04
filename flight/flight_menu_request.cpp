#include "flight/flight_menu_request.h"

#include "services/state_reset.h"

namespace {
int32_t g_menuRequest = 0;
}

void RequestFlightMenu(int32_t request) { g_menuRequest = request; }
int32_t GetFlightMenuRequest() { return g_menuRequest; }

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset([] { RequestFlightMenu(0); });
}  // namespace
