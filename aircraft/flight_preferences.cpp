#include "aircraft/flight_preferences.h"

#include "app/core/pref_table.h"

bool IsForceFeedbackOn() { return GetPref(pref::kForceFeedback) != 0; }
