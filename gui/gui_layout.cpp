// The layout file: a manager's dialogs and controls as a tree of tagged chunks.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "services/file_stream.h"
#include "services/record_layout.h"
#include "services/stream_io.h"
#include "gui/gui_manager.h"
#include "platform/path_resolver.h"
#include "platform/replace_file.h"

// The description's fields in file order, read and written alike. The five pointer words are
// stored as zero.
template <class Io>
void Layout(Io& io, GUIDescription& d) {
  io.Field(d.id, "id");
  io.Field(d.rect.left, "left");
  io.Field(d.rect.top, "top");
  io.Field(d.rect.right, "right");
  io.Field(d.rect.bottom, "bottom");
  io.Field(d.style, "style");
  io.Field(d.type, "type");
  io.Zeros(20, "pointers");
}

void WriteDescription(const GUIDescription& d, uint8_t out[kGuiDescriptionBytes]) {
  std::vector<uint8_t> bytes;
  AppendRecord(bytes, d);
  std::memcpy(out, bytes.data(), kGuiDescriptionBytes);
}

GUIDescription ReadDescription(const uint8_t in[kGuiDescriptionBytes]) {
  GUIDescription d;
  ReadRecord(in, kGuiDescriptionBytes, d);
  return d;
}

namespace {

GUIDescription DescriptionOf(int32_t id, const ScreenRect& r, uint32_t style, uint32_t type) {
  GUIDescription d;
  d.id = id;
  d.rect = r;
  d.style = style;
  d.type = type;
  return d;
}

// A "head" chunk: the count of chunks that follow it at its level, itself included.
void PutHead(std::vector<uint8_t>& out, uint32_t count) {
  ChunkBuilder b(out);
  const size_t at = b.Begin(ChunkTag("head"));
  RecordWriter(out).Field(count, "chunk count");
  b.End(at);
}

bool WriteData(std::vector<uint8_t>& out, const GUIDescription& d, int32_t extraSize,
               const std::function<int32_t(StreamIO&)>& writeExtra) {
  BufferWStream extra;
  if (extraSize > 0 && writeExtra(extra) == 0) return false;
  if (static_cast<int32_t>(extra.bytes.size()) != extraSize) return false;
  ChunkBuilder b(out);
  const size_t at = b.Begin(ChunkTag("data"));
  AppendRecord(out, d);
  out.insert(out.end(), extra.bytes.begin(), extra.bytes.end());
  return b.End(at);
}

bool WriteControl(std::vector<uint8_t>& out, GUIControl* c) {
  ChunkBuilder b(out);
  const size_t at = b.Begin(ChunkTag("PCTL"));
  PutHead(out, 1);
  if (!WriteData(out, DescriptionOf(c->id, c->rect, c->style, c->type), c->ExtraSize(),
                 [c](StreamIO& s) { return c->WriteExtra(s); }))
    return false;
  return b.End(at);
}

bool WriteDialog(std::vector<uint8_t>& out, GUIDialog* d) {
  ChunkBuilder b(out);
  const size_t at = b.Begin(ChunkTag("PDLG"));
  uint32_t count = 1;
  for (GUIDialog* c = d->childDialogs; c != nullptr; c = c->next) ++count;
  for (GUIControl* c = d->controls; c != nullptr; c = c->next) ++count;
  PutHead(out, count);
  if (!WriteData(out, DescriptionOf(d->id, d->rect, d->style, d->type), d->ExtraSize(),
                 [d](StreamIO& s) { return d->WriteExtra(s); }))
    return false;
  for (GUIControl* c = ListTail(d->controls); c != nullptr; c = c->previous)
    if (!WriteControl(out, c)) return false;
  for (GUIDialog* c = ListTail(d->childDialogs); c != nullptr; c = c->previous)
    if (!WriteDialog(out, c)) return false;
  return b.End(at);
}

// The reader walks the chunks with the shared walker: every chunk must lie inside the one that
// holds it, and nesting is bounded, so a damaged file is refused rather than read past its end.
constexpr int32_t kMaxLayoutBytes = 4 << 20;
constexpr uint32_t kUnknown = 0xffffffffu;

bool Is(const Chunk& c, const char (&tag)[5]) { return c.tag == ChunkTag(tag); }

// The first reason a read failed, naming the chunk or field.
struct Why {
  std::string text;
  bool Fail(const std::string& why) {
    if (text.empty()) text = why;
    return false;
  }
  // A level that ended (or broke) before its head's count of chunks was met.
  bool Ended(const ChunkWalker& s, const char* level) {
    return Fail(!s.ok() ? s.error() : std::string("chunk \"") + level + "\": ends before the chunks its head counts");
  }
};

// A "head" chunk's count (its top byte is not part of it).
bool ReadHead(const Chunk& c, uint32_t* n, Why& why) {
  RecordReader in(c.data, c.size);
  uint32_t v = 0;
  in.Field(v, "chunk count");
  if (!in.ok()) return why.Fail("chunk \"head\": " + in.error());
  *n = v & 0xFFFFFF;
  return true;
}

// After each chunk: done when the count was 0, else it counts down.
bool CountDown(uint32_t* n) {
  if (*n == 0) return true;
  if (*n != kUnknown) --*n;
  return false;
}

// A "data" chunk's description, with the built-in callback and no font.
bool ReadData(const Chunk& c, GUIDescription* d, StreamIO& extra, Why& why) {
  RecordReader in(c.data, c.size);
  Layout(in, *d);
  if (!in.ok()) return why.Fail("data: " + in.error());
  // Positions are screen pixels relative to the parent; beyond this the file is damaged, and
  // nested offsets and sizes could no longer be added up.
  constexpr int32_t kMaxCoordinate = 32767;
  const std::pair<const char*, int32_t> sides[] = {
      {"left", d->rect.left}, {"top", d->rect.top}, {"right", d->rect.right}, {"bottom", d->rect.bottom}};
  for (const auto& [name, v] : sides)
    if (v < -kMaxCoordinate || v > kMaxCoordinate)
      return why.Fail(std::string("data: ") + name + " " + std::to_string(v) + " is beyond +-" +
                      std::to_string(kMaxCoordinate) + " pixels");
  d->callback = GuiNullCallback;
  extra.SetPosition(kGuiDescriptionBytes);
  return true;
}

// Reads the content of a "PCTL" chunk. False when the file is damaged; *out is null when the
// control cannot be rebuilt (and is then skipped).
bool ReadControl(ChunkWalker s, GUIControl** out, Why& why) {
  *out = nullptr;
  uint32_t n = kUnknown;
  const auto fail = [&]() {
    delete *out;
    *out = nullptr;
    return false;
  };
  Chunk c;
  for (;;) {
    if (!s.Next(&c)) return why.Ended(s, "PCTL"), fail();
    if (Is(c, "head")) {
      if (!ReadHead(c, &n, why)) return fail();
    } else if (Is(c, "data")) {
      GUIDescription d;
      MemRWStream extra(static_cast<int32_t>(c.size), const_cast<uint8_t*>(c.data));
      if (!ReadData(c, &d, extra, why)) return fail();
      const GuiControlType& row = FindControlType(d.type);
      delete *out;
      *out = row.load != nullptr ? row.load(extra, d) : nullptr;
    }
    if (CountDown(&n)) return true;
  }
}

bool ReadDialog(ChunkWalker s, GUIDialog** out, Why& why) {
  *out = nullptr;
  if (!s.ok()) return why.Fail(s.error());
  uint32_t n = kUnknown;
  GUIDialog* dialog = nullptr;
  // Children met before the dialog's own data have nothing to join; they are dropped.
  std::vector<GUIControl*> controls;
  std::vector<GUIDialog*> children;
  const auto fail = [&]() {
    for (GUIControl* c : controls) delete c;
    for (GUIDialog* d : children) delete d;
    delete dialog;
    return false;
  };
  Chunk c;
  for (;;) {
    if (!s.Next(&c)) return why.Ended(s, "PDLG"), fail();
    if (Is(c, "head")) {
      if (!ReadHead(c, &n, why)) return fail();
    } else if (Is(c, "data")) {
      GUIDescription d;
      MemRWStream extra(static_cast<int32_t>(c.size), const_cast<uint8_t*>(c.data));
      if (!ReadData(c, &d, extra, why)) return fail();
      const GuiDialogType& row = FindDialogType(d.type);
      delete dialog;
      dialog = row.load != nullptr ? row.load(extra, d) : nullptr;
    } else if (Is(c, "PCTL")) {
      GUIControl* control;
      if (!ReadControl(s.Children(c), &control, why)) return fail();
      if (control != nullptr) controls.push_back(control);
    } else if (Is(c, "PDLG")) {
      GUIDialog* child;
      if (!ReadDialog(s.Children(c), &child, why)) return fail();
      if (child != nullptr) children.push_back(child);
    }
    if (CountDown(&n)) break;
  }
  if (dialog == nullptr) {  // not rebuilt: skipped by its parent, with its children
    fail();
    return true;
  }
  for (GUIControl* control : controls) dialog->SetFocusControl(control);
  for (GUIDialog* child : children) child->LinkAtHead(dialog->childDialogs);
  *out = dialog;
  return true;
}

}  // namespace

bool GUIManager::SaveLayout(const char* fileName) {
  if (fileName == nullptr) return false;
  std::vector<uint8_t> out;
  ChunkBuilder b(out);
  const size_t file = b.Begin(ChunkTag("PGUI"));
  uint32_t count = 1;
  for (GUIDialog* d = dialogs; d != nullptr; d = d->next) ++count;
  for (GUIControl* c = controls; c != nullptr; c = c->next) ++count;
  PutHead(out, count);
  const size_t data = b.Begin(ChunkTag("data"));
  for (GUIDialog* d = ListTail(dialogs); d != nullptr; d = d->previous)
    if (!WriteDialog(out, d)) return false;
  for (GUIControl* c = ListTail(controls); c != nullptr; c = c->previous)
    if (!WriteControl(out, c)) return false;
  if (!b.End(data) || !b.End(file)) return false;
  std::string host;
  if (!platform::ResolvePathForCreate(fileName, &host)) return false;
  return platform::ReplaceFile(host, out.data(), out.size());
}

bool GUIManager::LoadLayout(const char* fileName) {
  if (fileName == nullptr) {
    layoutError = "no file name";
    return false;
  }
  FileRStream in;
  bool loaded = false;
  if (!in.Open(fileName))
    layoutError = "cannot be opened";
  else
    loaded = LoadLayout(in);
  if (!loaded) std::fprintf(stderr, "gui: layout \"%s\" not loaded: %s\n", fileName, layoutError.c_str());
  return loaded;
}

bool GUIManager::LoadLayout(StreamIO& stream) {
  layoutError.clear();
  std::vector<uint8_t> bytes;
  uint8_t block;
  while (static_cast<int32_t>(bytes.size()) < kMaxLayoutBytes && stream.Read(1, &block)) bytes.push_back(block);
  if (static_cast<int32_t>(bytes.size()) >= kMaxLayoutBytes) {
    layoutError = "file: over " + std::to_string(kMaxLayoutBytes) + " bytes";
    return false;
  }

  // Everything is read aside first; the manager changes only when the whole file was sound.
  std::vector<GUIDialog*> newDialogs;
  std::vector<GUIControl*> newControls;
  Why why;
  const auto fail = [&]() {
    for (GUIDialog* d : newDialogs) delete d;
    for (GUIControl* c : newControls) delete c;
    layoutError = why.text.empty() ? "damaged" : why.text;
    return false;
  };
  ChunkWalker s(bytes.data(), bytes.size());
  uint32_t n = kUnknown;
  Chunk c;
  for (;;) {
    if (!s.Next(&c)) return why.Ended(s, "PGUI"), fail();
    if (Is(c, "PDLG")) {
      GUIDialog* d;
      if (!ReadDialog(s.Children(c), &d, why)) return fail();
      if (d != nullptr) newDialogs.push_back(d);
    } else if (Is(c, "PCTL")) {
      GUIControl* control;
      if (!ReadControl(s.Children(c), &control, why)) return fail();
      if (control != nullptr) newControls.push_back(control);
    } else if (Is(c, "PGUI") || Is(c, "PSTR") || Is(c, "data")) {
      s.Into(c);  // containers: their content is read as further chunks of this level
    } else if (Is(c, "head")) {
      if (!ReadHead(c, &n, why)) return fail();
    }
    if (CountDown(&n)) break;
  }
  DeleteAll();
  for (GUIDialog* d : newDialogs) {
    AddDialog(d);
    d->SetCallback(defaultCallback);
  }
  for (GUIControl* control : newControls) {
    AddControl(control);
    control->callback = defaultCallback;
  }
  if (dialogs != nullptr) SetFocusDialog(dialogs, nullptr);
  if (controls != nullptr) SetActiveControl(controls);
  return true;
}

GUIManager* GUIManager::CreateFromFile(const char* fileName) {
  auto* m = new GUIManager;
  if (!m->LoadLayout(fileName)) {
    delete m;
    return nullptr;
  }
  return m;
}

GUIManager* GUIManager::CreateFromStream(StreamIO& stream) {
  auto* m = new GUIManager;
  if (!m->LoadLayout(stream)) {
    delete m;
    return nullptr;
  }
  return m;
}
