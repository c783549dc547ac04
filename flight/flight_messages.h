// The flight's message line: one notice at a time across the top of the screen (gun trouble,
// oil, fuel, clearances, escort events, autopilot modes), each an id of "rmsim.dat" shown for 5 s
// and faded out, the pause notice while paused, and the time-acceleration factor at the right.
#pragma once
#include <cstdint>
#include <vector>

// Id 0 of the text table is the pause notice.
constexpr int32_t kPauseMessageId = 0;
constexpr float kMessageSeconds = 5.0f;

// The state the overlay draws from, readable for tests and the trace.
struct FlightOverlay {
  std::vector<int32_t> queue;  // ids waiting, front first
  const char* text = nullptr;  // the text shown, or none
  int32_t textId = -1;         // its id (-1 none)
  float timeLeft = 0;
  int32_t pauseShown = 0;
  int32_t colour = 17;
  int32_t acceleration = 0;  // the value the flight room passed; 0 off
  int32_t y = 1;             // the line's top, from the last draw
  int32_t accelerationX = 0;  // where "Nx" starts, from the last draw (0 when not drawn)
  bool created = false;
};
const FlightOverlay& GetFlightOverlay();

// Loads "rmsim.dat" and "arial10.pft" (a missing one leaves the line without text) and empties
// the queue. FreeFlightMessages lets them go.
void CreateFlightMessages();
void FreeFlightMessages();
void QueueFlightMessage(int32_t id);
// Ends the text shown (on the next frame) and puts the id first in the queue.
void PushFlightMessageFront(int32_t id);
// A change marks the cockpit for a full redraw.
void SetOverlayTimeAcceleration(int32_t value);
// Once a frame after the 3D view: advances the line and draws it on the back surface.
void DrawFlightOverlay(float frameSeconds);

// The fade ramps, indexed by int(time left x 4), entry 6 from 7 on: the normal one and the
// cockpit map's.
constexpr int32_t kMessageRamp[7] = {28, 27, 26, 25, 24, 23, 17};
constexpr int32_t kMapMessageRamp[7] = {228, 227, 226, 225, 224, 223, 175};
int32_t MessageColour(float timeLeft, bool mapView);
