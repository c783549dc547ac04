/*
 * Keeps the one-line message shown over the flight, the pause text and the time acceleration
 * label. Other code queues message ids; DrawFlightOverlay, called once a frame, moves the overlay
 * on by one step, picks its colour and draws it on the back surface. CreateFlightMessages must
 * have loaded the texts and fonts for anything to appear, and FreeFlightMessages lets them go. All
 * of it lives in g_messages, which a state reset replaces whole.
 */
#include "flight/flight_messages.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "services/resource_stream.h"
#include "services/state_reset.h"
#include "services/string_table.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_surface.h"
#include "gfx/screen.h"
#include "platform/trace.h"
#include "render3d/face/render_face.h"
#include "world/cockpit_state.h"
#include "world/sim_world.h"

namespace {

constexpr int32_t kTextColour = 17, kMapTextColour = 175;
constexpr int32_t kMapViewMode = 3;

struct Messages {
  FlightOverlay overlay;
  std::unique_ptr<StringTable> texts;
  std::unique_ptr<GFXFont> font;
  // The acceleration label's own copy of the font: recolouring one font for both, every frame of
  // a fade, would repaint every glyph three times a frame.
  std::unique_ptr<GFXFont> labelFont;
  // What the overlay trace last said, so it speaks only on a change.
  std::string lastTrace;
};
Messages g_messages;
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset([] { g_messages = Messages{}; });

// Called when a shown text ends or the acceleration changes, not when a new text begins. Without a
// cockpit it does nothing.
void InvalidateCockpit() {
  if (CockpitDisplay* c = GetRenderFace().cockpit) c->Invalidate();
}

bool MapView() { return CockpitState::GetViewMode() == kMapViewMode; }

// Null when the table is not loaded. A message without text still runs its full time in the
// overlay, but draws nothing.
const char* Text(int32_t id) { return g_messages.texts ? g_messages.texts->Find(static_cast<uint32_t>(id)) : nullptr; }

void TraceOverlay() {
  if (!platform::TraceEnabled("overlay")) return;
  const FlightOverlay& o = g_messages.overlay;
  char what[16], accel[16];
  if (o.pauseShown)
    std::snprintf(what, sizeof what, "pause");
  else if (o.textId >= 0)
    std::snprintf(what, sizeof what, "%d", o.textId);
  else
    std::snprintf(what, sizeof what, "none");
  if (o.acceleration != 0)
    std::snprintf(accel, sizeof accel, "%dx", 2 * o.acceleration);
  else
    std::snprintf(accel, sizeof accel, "off");
  char line[96];
  std::snprintf(line, sizeof line, "overlay %s colour %d y %d accel %s", what, o.colour, o.y, accel);
  // The whole line is compared, so a new colour step in a fade counts as a change and is traced
  // too.
  if (g_messages.lastTrace == line) return;
  g_messages.lastTrace = line;
  platform::Trace("%s", line);
}

}  // namespace

const FlightOverlay& GetFlightOverlay() { return g_messages.overlay; }

// The ramp is indexed by the quarter seconds left, from 0 to 6: 1.3 s gives 5.2 and so entry 5,
// while 1.75 s or more stays on entry 6. Testing for 7 before the cast keeps a large time from
// overflowing the integer.
int32_t MessageColour(float timeLeft, bool mapView) {
  const int32_t* ramp = mapView ? kMapMessageRamp : kMessageRamp;
  const float quarters = timeLeft * 4.0f;
  const int32_t index = quarters >= 7.0f ? 6 : std::max(0, static_cast<int32_t>(quarters));
  return ramp[std::min(index, 6)];
}

void CreateFlightMessages() {
  g_messages.overlay = FlightOverlay{};
  g_messages.overlay.created = true;
  g_messages.lastTrace.clear();
  auto texts = std::make_unique<StringTable>();
  if (texts->Load("rmsim.dat")) g_messages.texts = std::move(texts);
  // Each font gets a stream of its own, so both loads start at the beginning of the resource. A
  // font that fails to load stays null, and drawing checks for that.
  for (std::unique_ptr<GFXFont>* f : {&g_messages.font, &g_messages.labelFont}) {
    ResourceStream stream("arial10.pft");
    f->reset(GFXFont::Load(stream));
    if (*f) GFXFont::SetTextColor(f->get(), kTextColour);
  }
}

void FreeFlightMessages() {
  g_messages.texts.reset();
  g_messages.font.reset();
  g_messages.labelFont.reset();
  // The overlay may still hold a text pointer obtained from the table freed above, so it is
  // cleared as well.
  g_messages.overlay = FlightOverlay{};
  g_messages.lastTrace.clear();
}

void QueueFlightMessage(int32_t id) { g_messages.overlay.queue.push_back(id); }

void PushFlightMessageFront(int32_t id) {
  // With no time left, the message on screen ends at the next unpaused draw; the pushed one is
  // taken from the queue on the draw after that.
  g_messages.overlay.timeLeft = 0;
  g_messages.overlay.queue.insert(g_messages.overlay.queue.begin(), id);
}

void SetOverlayTimeAcceleration(int32_t value) {
  if (value == g_messages.overlay.acceleration) return;
  g_messages.overlay.acceleration = value;
  InvalidateCockpit();
}

void DrawFlightOverlay(float frameSeconds) {
  FlightOverlay& o = g_messages.overlay;
  GFXFont* font = g_messages.font.get();
  const bool map = MapView();
  const ScreenScale& screen = GetScreenScale();
  // scaleY is 16.16 fixed point: a height of 10 at a scale of 1.5 (98304) gives 15. The product is
  // formed in 64 bits so that it cannot overflow before the shift.
  const int32_t lineHeight = font ? static_cast<int32_t>((int64_t{font->height} * font->scaleY) >> 16) : 0;
  o.y = map ? screen.height - lineHeight - 4 : 1;

  // One branch runs per frame. Pausing overwrites the current message, which does not come back
  // afterwards, but the queue is untouched and goes on once the pause text has been cleared.
  if (SimWorld::Get().flags & kWorldPaused) {
    if (font) GFXFont::SetTextColor(font, kTextColour);
    o.text = Text(kPauseMessageId);
    o.textId = kPauseMessageId;
    o.timeLeft = kMessageSeconds;
    o.pauseShown = 1;
    o.colour = map ? kMapTextColour : kTextColour;
  } else if (o.pauseShown) {
    o.pauseShown = 0;
    o.text = nullptr;
    o.textId = -1;
    InvalidateCockpit();
  } else if (o.textId >= 0) {
    o.timeLeft -= frameSeconds;
    // The next queued message waits for the following frame, so one frame without text lies
    // between two messages.
    if (o.timeLeft <= 0) {
      o.text = nullptr;
      o.textId = -1;
      InvalidateCockpit();
    }
  } else if (!o.queue.empty()) {
    o.textId = o.queue.front();
    o.queue.erase(o.queue.begin());
    o.text = Text(o.textId);
    o.timeLeft = kMessageSeconds;
  }
  // The pause text also has an id, so it is excluded here to keep its fixed colour instead of
  // fading.
  if (o.textId >= 0 && !o.pauseShown) o.colour = MessageColour(o.timeLeft, map);
  o.accelerationX = 0;

  GFXSurface* surface = Screen().BackSurface();
  if (surface != nullptr && font != nullptr) {
    // A surface the caller has already locked is neither locked again nor unlocked here, so the
    // caller's lock survives the call.
    const bool lockHere = surface->lockCount == 0;
    if (lockHere) LockSurface(surface);
    const int32_t previousMode = Screen().DrawMode();
    Screen().SetDrawMode(0);
    if (o.text != nullptr) {
      GFXFont::SetTextColor(font, o.colour);
      const int32_t width = GFXFont::GetStringWidth(font, o.text);
      // Centred by the measured width: a 100-pixel text on a 640-pixel screen starts at 270.
      const IntPoint at{(screen.width - width) / 2, o.y};
      GFXFont::DrawString(surface, font, &at, o.text);
    }
    if (GFXFont* labelFont = g_messages.labelFont.get(); o.acceleration != 0 && labelFont != nullptr) {
      char label[16];
      // The label shows twice the stored value, so 2 reads "4x"; 0 means no label.
      std::snprintf(label, sizeof label, "%1dx", 2 * o.acceleration);
      const int32_t width = GFXFont::GetStringWidth(labelFont, label);
      GFXFont::SetTextColor(labelFont, map ? kMapTextColour : kTextColour);
      // Keeps the label's right end 5 pixels from the screen edge whatever its width. The position
      // stays 0 in frames that draw no label.
      o.accelerationX = screen.width - width - 5;
      const IntPoint at{o.accelerationX, o.y};
      GFXFont::DrawString(surface, labelFont, &at, label);
    }
    Screen().SetDrawMode(previousMode);
    if (lockHere) UnlockSurface(surface);
  }
  TraceOverlay();
}
