// Flight-wide switches read from the preferences (kept here because the flight maths below the
// services cannot read them).
#pragma once

// Preference 18: force feedback on.
bool IsForceFeedbackOn();
