/*
 * Reads force feedback from the preference table, any nonzero value meaning on.
 */
#include "aircraft/flight_preferences.h"

#include "services/pref_table.h"

bool IsForceFeedbackOn() { return GetPref(pref::kForceFeedback) != 0; }
