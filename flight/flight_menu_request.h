// A right click during a flight asks the flight room to open its in-flight menu.
#pragma once
#include <cstdint>

void RequestFlightMenu(int32_t request);
// The request the flight room's tick reads (and clears with RequestFlightMenu(0)).
int32_t GetFlightMenuRequest();
