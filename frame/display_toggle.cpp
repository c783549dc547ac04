// Alt+Enter: between a window and full screen, applied by the next display reset.

#include "frame/display.h"
#include "services/pref_table.h"

void ToggleWindowed() {
  DisplayState& d = Display();
  const int32_t windowed = GetPref(pref::kShellWindowed);
  d.shell.width = 640;
  d.shell.height = 480;
  // The flight keeps its own size.
  if (d.flight.width == 0) d.flight.width = 640;
  if (d.flight.height == 0) d.flight.height = 480;
  const int32_t kind = windowed == 0 ? kDisplayWindowed : kDisplayFullScreen;
  d.shell.kind = kind;
  d.flight.kind = kind;
  SetPref(pref::kShellWindowed, kind == kDisplayWindowed ? 1 : 0);
  SetPref(pref::kFlightWindowKind, kind == kDisplayWindowed ? 1 : 0);
  SavePrefs();
  SetDisplayResetPending(1);
}
