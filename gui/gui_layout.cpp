// The layout file: a manager's dialogs and controls as a tree of tagged chunks.
#include <cstring>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include "services/file_stream.h"
#include "services/stream_io.h"
#include "gui/gui_manager.h"
#include "platform/path_resolver.h"
#include "platform/replace_file.h"

namespace {

// The description's fields in file order, visited alike by the reader and the writer. The five
// pointer words are stored as zero.
template <typename D, typename Visit>
void VisitDescription(D& d, Visit&& visit) {
  visit(d.id);
  visit(d.rect.left);
  visit(d.rect.top);
  visit(d.rect.right);
  visit(d.rect.bottom);
  visit(d.style);
  visit(d.type);
  std::nullptr_t none = nullptr;
  for (int i = 0; i < 5; ++i) visit(none);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t GetU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void PutTag(std::vector<uint8_t>& out, const char* tag, uint32_t size) {
  out.insert(out.end(), tag, tag + 4);
  PutU32(out, size);
}

}  // namespace

void WriteDescription(const GUIDescription& d, uint8_t out[kGuiDescriptionBytes]) {
  int at = 0;
  VisitDescription(d, [&](const auto& v) {
    uint32_t word = 0;
    if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(v)>, std::nullptr_t>) word = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[at++] = static_cast<uint8_t>(word >> (8 * i));
  });
}

GUIDescription ReadDescription(const uint8_t in[kGuiDescriptionBytes]) {
  GUIDescription d;
  int at = 0;
  VisitDescription(d, [&](auto& v) {
    if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(v)>, std::nullptr_t>)
      v = static_cast<std::remove_cvref_t<decltype(v)>>(GetU32(in + at));
    at += 4;
  });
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

// Each writer appends its chunk; the size fields are patched once the children are in.
void PatchSize(std::vector<uint8_t>& out, size_t sizeAt) {
  const uint32_t size = static_cast<uint32_t>(out.size() - sizeAt - 4);
  for (int i = 0; i < 4; ++i) out[sizeAt + i] = static_cast<uint8_t>(size >> (8 * i));
}

bool WriteData(std::vector<uint8_t>& out, const GUIDescription& d, int32_t extraSize,
               const std::function<int32_t(StreamIO&)>& writeExtra) {
  BufferWStream extra;
  if (extraSize > 0 && writeExtra(extra) == 0) return false;
  if (static_cast<int32_t>(extra.bytes.size()) != extraSize) return false;
  PutTag(out, "data", static_cast<uint32_t>(kGuiDescriptionBytes + extraSize));
  uint8_t bytes[kGuiDescriptionBytes];
  WriteDescription(d, bytes);
  out.insert(out.end(), bytes, bytes + kGuiDescriptionBytes);
  out.insert(out.end(), extra.bytes.begin(), extra.bytes.end());
  return true;
}

bool WriteControl(std::vector<uint8_t>& out, GUIControl* c) {
  PutTag(out, "PCTL", 0);
  const size_t sizeAt = out.size() - 4;
  PutTag(out, "head", 4);
  PutU32(out, 1);
  if (!WriteData(out, DescriptionOf(c->id, c->rect, c->style, c->type), c->ExtraSize(),
                 [c](StreamIO& s) { return c->WriteExtra(s); }))
    return false;
  PatchSize(out, sizeAt);
  return true;
}

bool WriteDialog(std::vector<uint8_t>& out, GUIDialog* d) {
  PutTag(out, "PDLG", 0);
  const size_t sizeAt = out.size() - 4;
  uint32_t count = 1;
  for (GUIDialog* c = d->childDialogs; c != nullptr; c = c->next) ++count;
  for (GUIControl* c = d->controls; c != nullptr; c = c->next) ++count;
  PutTag(out, "head", 4);
  PutU32(out, count);
  if (!WriteData(out, DescriptionOf(d->id, d->rect, d->style, d->type), d->ExtraSize(),
                 [d](StreamIO& s) { return d->WriteExtra(s); }))
    return false;
  for (GUIControl* c = ListTail(d->controls); c != nullptr; c = c->previous)
    if (!WriteControl(out, c)) return false;
  for (GUIDialog* c = ListTail(d->childDialogs); c != nullptr; c = c->previous)
    if (!WriteDialog(out, c)) return false;
  PatchSize(out, sizeAt);
  return true;
}

// The reader walks a byte span; every chunk must lie inside the span that holds it, and nesting
// is bounded, so a damaged file is refused rather than read past its end.
constexpr int kMaxDepth = 32;
constexpr int32_t kMaxLayoutBytes = 4 << 20;
constexpr uint32_t kUnknown = 0xffffffffu;

struct Span {
  const uint8_t* at;
  const uint8_t* end;
  size_t Left() const { return static_cast<size_t>(end - at); }
};

struct Chunk {
  char tag[4];
  uint32_t size;
  const uint8_t* content;
};

bool NextChunk(Span& s, Chunk* c) {
  if (s.Left() < 8) return false;
  std::memcpy(c->tag, s.at, 4);
  c->size = GetU32(s.at + 4);
  s.at += 8;
  if (c->size > s.Left()) return false;
  c->content = s.at;
  return true;
}
bool Is(const Chunk& c, const char* tag) { return std::memcmp(c.tag, tag, 4) == 0; }

// After each chunk: done when the count was 0, else it counts down.
bool CountDown(uint32_t* n) {
  if (*n == 0) return true;
  if (*n != kUnknown) --*n;
  return false;
}

// A "data" chunk's description, with the built-in callback and no font.
bool ReadData(const Chunk& c, GUIDescription* d, StreamIO& extra) {
  if (c.size < kGuiDescriptionBytes) return false;
  *d = ReadDescription(c.content);
  // Positions are screen pixels relative to the parent; beyond this the file is damaged, and
  // nested offsets and sizes could no longer be added up.
  constexpr int32_t kMaxCoordinate = 32767;
  for (int32_t v : {d->rect.left, d->rect.top, d->rect.right, d->rect.bottom})
    if (v < -kMaxCoordinate || v > kMaxCoordinate) return false;
  d->callback = GuiNullCallback;
  extra.SetPosition(kGuiDescriptionBytes);
  return true;
}

// Reads the content of a "PCTL" chunk. False when the file is damaged; *out is null when the
// control cannot be rebuilt (and is then skipped).
bool ReadControl(Span s, GUIControl** out) {
  *out = nullptr;
  uint32_t n = kUnknown;
  const auto fail = [&]() {
    delete *out;
    *out = nullptr;
    return false;
  };
  Chunk c;
  for (;;) {
    if (!NextChunk(s, &c)) return fail();
    if (Is(c, "head")) {
      if (c.size < 4) return fail();
      n = GetU32(c.content) & 0xFFFFFF;
    } else if (Is(c, "data")) {
      GUIDescription d;
      MemRWStream extra(static_cast<int32_t>(c.size), const_cast<uint8_t*>(c.content));
      if (!ReadData(c, &d, extra)) return fail();
      const GuiControlType& row = FindControlType(d.type);
      delete *out;
      *out = row.load != nullptr ? row.load(extra, d) : nullptr;
    }
    s.at = c.content + c.size;
    if (CountDown(&n)) return true;
  }
}

bool ReadDialog(Span s, int depth, GUIDialog** out) {
  *out = nullptr;
  if (depth > kMaxDepth) return false;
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
    if (!NextChunk(s, &c)) return fail();
    if (Is(c, "head")) {
      if (c.size < 4) return fail();
      n = GetU32(c.content) & 0xFFFFFF;
    } else if (Is(c, "data")) {
      GUIDescription d;
      MemRWStream extra(static_cast<int32_t>(c.size), const_cast<uint8_t*>(c.content));
      if (!ReadData(c, &d, extra)) return fail();
      const GuiDialogType& row = FindDialogType(d.type);
      delete dialog;
      dialog = row.load != nullptr ? row.load(extra, d) : nullptr;
    } else if (Is(c, "PCTL")) {
      GUIControl* control;
      if (!ReadControl({c.content, c.content + c.size}, &control)) return fail();
      if (control != nullptr) controls.push_back(control);
    } else if (Is(c, "PDLG")) {
      GUIDialog* child;
      if (!ReadDialog({c.content, c.content + c.size}, depth + 1, &child)) return fail();
      if (child != nullptr) children.push_back(child);
    }
    s.at = c.content + c.size;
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
  PutTag(out, "PGUI", 0);
  uint32_t count = 1;
  for (GUIDialog* d = dialogs; d != nullptr; d = d->next) ++count;
  for (GUIControl* c = controls; c != nullptr; c = c->next) ++count;
  PutTag(out, "head", 4);
  PutU32(out, count);
  PutTag(out, "data", 0);
  const size_t dataSizeAt = out.size() - 4;
  for (GUIDialog* d = ListTail(dialogs); d != nullptr; d = d->previous)
    if (!WriteDialog(out, d)) return false;
  for (GUIControl* c = ListTail(controls); c != nullptr; c = c->previous)
    if (!WriteControl(out, c)) return false;
  PatchSize(out, dataSizeAt);
  PatchSize(out, 4);
  std::string host;
  if (!platform::ResolvePathForCreate(fileName, &host)) return false;
  return platform::ReplaceFile(host, out.data(), out.size());
}

bool GUIManager::LoadLayout(const char* fileName) {
  if (fileName == nullptr) return false;
  FileRStream in;
  if (!in.Open(fileName)) return false;
  return LoadLayout(in);
}

bool GUIManager::LoadLayout(StreamIO& stream) {
  std::vector<uint8_t> bytes;
  uint8_t block;
  while (static_cast<int32_t>(bytes.size()) < kMaxLayoutBytes && stream.Read(1, &block)) bytes.push_back(block);
  if (static_cast<int32_t>(bytes.size()) >= kMaxLayoutBytes) return false;

  // Everything is read aside first; the manager changes only when the whole file was sound.
  std::vector<GUIDialog*> newDialogs;
  std::vector<GUIControl*> newControls;
  const auto fail = [&]() {
    for (GUIDialog* d : newDialogs) delete d;
    for (GUIControl* c : newControls) delete c;
    return false;
  };
  Span s{bytes.data(), bytes.data() + bytes.size()};
  uint32_t n = kUnknown;
  Chunk c;
  for (;;) {
    if (!NextChunk(s, &c)) return fail();
    if (Is(c, "PDLG")) {
      GUIDialog* d;
      if (!ReadDialog({c.content, c.content + c.size}, 1, &d)) return fail();
      if (d != nullptr) newDialogs.push_back(d);
      s.at = c.content + c.size;
    } else if (Is(c, "PCTL")) {
      GUIControl* control;
      if (!ReadControl({c.content, c.content + c.size}, &control)) return fail();
      if (control != nullptr) newControls.push_back(control);
      s.at = c.content + c.size;
    } else if (Is(c, "PGUI") || Is(c, "PSTR") || Is(c, "data")) {
      // Containers: their content is read as further chunks.
    } else if (Is(c, "head")) {
      if (c.size < 4) return fail();
      n = GetU32(c.content) & 0xFFFFFF;
      s.at = c.content + c.size;
    } else {
      s.at = c.content + c.size;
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
