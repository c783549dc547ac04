// worldtool registry: entities added to the world's registry by stdin lines, walked, searched,
// held and released; the pooled cursors, the squadron lookup, the rectangle overlap and the world
// generator. Entities are named by handles: 1 for the first added, 2 for the next, and so on.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "world/sim_world.h"
#include "worldtool/worldtool.h"

namespace {

// Carries the handle inside the entity, so an Entity pointer that comes back from a walk or search
// can be printed as the number the user knows. The static_casts in this file depend on the entity
// having been created by Add.
class ToolEntity : public Entity {
 public:
  ToolEntity(int32_t code, uint8_t t, int32_t id, int32_t h) : Entity(code, t, id), handle(h) {}
  int32_t handle;
};

// Maps handles to the live entities. The added counter goes up with each accepted add and is not
// lowered by Delete, so a handle is not reused: after adding 1 and 2 and removing 2, the next
// entity is 3.
struct Session {
  std::map<int32_t, ToolEntity*> entities;
  int32_t added = 0;

  // Gives nullptr both for a word that is not a number and for a handle that was never given out
  // or is already deleted; callers treat the two alike.
  ToolEntity* Find(const std::string& word) {
    int32_t h = 0;
    if (!worldtool::ParseInt(word, &h)) return nullptr;
    auto it = entities.find(h);
    return it == entities.end() ? nullptr : it->second;
  }
  // The order matters: the registry must let go of the entity while it still exists, and the map
  // erase reads e->handle, so the delete comes last.
  void Delete(ToolEntity* e) {
    SimWorld::Get().registry.Remove(e);
    entities.erase(e->handle);
    delete e;
  }
};

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// add <class> <type> <side> <x> <y> <z> [id N] [damage D]
bool Add(Session& s, const std::vector<std::string>& w) {
  int32_t code = 0, type = 0, side = 0, id = 0, damage = 0;
  Vector3 p;
  if (w.size() < 7 || !worldtool::ParseInt(w[1], &code) || !worldtool::ParseInt(w[2], &type) ||
      !worldtool::ParseInt(w[3], &side) || !worldtool::ParseFloat(w[4], &p.x) || !worldtool::ParseFloat(w[5], &p.y) ||
      !worldtool::ParseFloat(w[6], &p.z) || !InRange(type, 0, 255) || !InRange(side, 0, 255))
    return false;
  // Options come in name and value pairs from word 7 on, so a name without a value fails. A
  // repeated option overwrites the earlier one: "id 5 id 6" leaves 6.
  for (size_t i = 7; i < w.size(); i += 2) {
    if (i + 1 >= w.size()) return false;
    if (w[i] == "id" && worldtool::ParseInt(w[i + 1], &id)) continue;
    if (w[i] == "damage" && worldtool::ParseInt(w[i + 1], &damage) && InRange(damage, 0, 255)) continue;
    return false;
  }
  // The handle is the counter plus one, but the counter itself moves only once the registry has
  // accepted the entity.
  auto* e = new ToolEntity(code, static_cast<uint8_t>(type), id, s.added + 1);
  e->side = static_cast<uint8_t>(side);
  e->damageLevel = static_cast<uint8_t>(damage);
  e->position = p;
  // The registry refuses a class code outside 0-20.
  if (!SimWorld::Get().registry.Add(e)) {
    delete e;
    return false;
  }
  s.entities[++s.added] = e;
  // Indexing lists by code relies on the registry having accepted that code just above.
  std::printf("add %d count %d\n", e->handle, SimWorld::Get().registry.lists[code].count);
  return true;
}

// Reads "class|type|side n..." selections into the query's masks; false on a bad word.
bool Select(EntityQuery& q, const std::string& keyword, const std::string& word) {
  int32_t v = 0;
  if (!worldtool::ParseInt(word, &v)) return false;
  // The keyword picks the mask, and the mask's own size n bounds the value: a mask with n of 21
  // takes 0 to 20. Bits accumulate, so several values under one keyword widen the selection.
  EntityMask* m = keyword == "class" ? &q.classMask : keyword == "type" ? &q.typeMask : keyword == "side" ? &q.sideMask : nullptr;
  if (m == nullptr || !InRange(v, 0, m->n - 1)) return false;
  m->SetBit(v);
  return true;
}

// walk [class ..] [type ..] [side ..] [id N] [after h] [delete]
bool Walk(Session& s, const std::vector<std::string>& w) {
  EntityRegistry& registry = SimWorld::Get().registry;
  // The words are parsed straight into the acquired query, so from here on each way out has to
  // release it.
  EntityQuery* q = registry.AcquireQuery();
  if (q == nullptr) return false;
  std::string keyword;
  ToolEntity* after = nullptr;
  bool remove = false, ok = true;
  for (size_t i = 1; i < w.size() && ok; ++i) {
    if (w[i] == "class" || w[i] == "type" || w[i] == "side") {
      // The keyword stays in force for the numbers that follow: "class 3 4 side 1" sets class bits
      // 3 and 4, then side bit 1.
      keyword = w[i];
      ok = i + 1 < w.size();
    } else if (w[i] == "id" && i + 1 < w.size()) {
      int32_t id = 0;
      ok = worldtool::ParseInt(w[++i], &id);
      q->SelectId(id);
      // Clearing the keyword ends its run of numbers, so in "class 3 id 7 4" the final 4 is an
      // error and not another class.
      keyword.clear();
    } else if (w[i] == "after" && i + 1 < w.size()) {
      after = s.Find(w[++i]);
      ok = after != nullptr;
      keyword.clear();
    } else if (w[i] == "delete") {
      remove = true;
      keyword.clear();
    } else {
      ok = !keyword.empty() && Select(*q, keyword, w[i]);
    }
  }
  if (!ok) {
    registry.ReleaseQuery(q);
    return false;
  }
  std::string line = "walk";
  for (Entity* e = after ? q->FirstAfter(after) : q->First(); e != nullptr; e = q->Next()) {
    auto* t = static_cast<ToolEntity*>(e);
    // The handle is copied into the line before a possible Delete frees the entity.
    line += " " + std::to_string(t->handle);
    if (remove) s.Delete(t);  // the walk has fetched the next one already
  }
  registry.ReleaseQuery(q);
  // If nothing was appended, no entity matched, and a dash marks the empty result.
  std::printf("%s\n", line == "walk" ? "walk -" : line.c_str());
  return true;
}

// nearest|random <x> <y> <z> <r> <side> <maxdamage> <heading> <half> [class ..]
bool Search(const std::vector<std::string>& w) {
  EntitySearch search;
  int32_t side = 0, damage = 0;
  if (w.size() < 9 || !worldtool::ParseFloat(w[1], &search.point.x) || !worldtool::ParseFloat(w[2], &search.point.y) ||
      !worldtool::ParseFloat(w[3], &search.point.z) || !worldtool::ParseFloat(w[4], &search.radius) ||
      !worldtool::ParseInt(w[5], &side) || !worldtool::ParseInt(w[6], &damage) ||
      !worldtool::ParseFloat(w[7], &search.heading) || !worldtool::ParseFloat(w[8], &search.halfAngle) ||
      !InRange(side, 0, 255) || !InRange(damage, 0, 255))
    return false;
  // Both values were checked to lie in 0 to 255, so the narrowing keeps them unchanged.
  search.sideFilter = static_cast<uint8_t>(side);
  search.maxDamage = static_cast<uint8_t>(damage);
  EntityRegistry& registry = SimWorld::Get().registry;
  EntityQuery* q = registry.AcquireQuery();
  if (q == nullptr) return false;
  bool ok = true;
  // The optional class list needs the keyword at word 9 and at least one number after it; the loop
  // stops at the first bad one.
  if (w.size() > 9) {
    ok = w[9] == "class" && w.size() > 10;
    for (size_t i = 10; ok && i < w.size(); ++i) ok = Select(*q, "class", w[i]);
  }
  Entity* found = nullptr;
  if (ok) found = w[0] == "nearest" ? q->FindNearest(search) : q->FindRandom(search);
  // Released before ok is tested, so a bad class list gives the query back as well.
  registry.ReleaseQuery(q);
  if (!ok) return false;
  if (found == nullptr)
    std::printf("%s none\n", w[0].c_str());
  else
    std::printf("%s %d\n", w[0].c_str(), static_cast<ToolEntity*>(found)->handle);
  return true;
}

// cursors <n>: takes n queries at once and tells how many came from the pool and the heap.
bool Cursors(const std::vector<std::string>& w) {
  int32_t n = 0;
  if (w.size() != 2 || !worldtool::ParseInt(w[1], &n) || !InRange(n, 0, 1000)) return false;
  EntityRegistry& registry = SimWorld::Get().registry;
  // The fallback counter runs on across calls, so only its growth counts. With 5 before and 8
  // after, heap is 3, and for n of 10 the pooled count is 7.
  const int32_t heapBefore = registry.QueryStats().heapFallbacks;
  std::vector<EntityQuery*> held;
  // All queries stay held until the counter has been read; releasing each one inside the loop
  // would let the next acquire reuse it and the pool would not run out.
  for (int32_t i = 0; i < n; ++i) held.push_back(registry.AcquireQuery());
  const int32_t heap = registry.QueryStats().heapFallbacks - heapBefore;
  for (EntityQuery* q : held) registry.ReleaseQuery(q);
  std::printf("cursors %d pooled %d heap %d\n", n, n - heap, heap);
  return true;
}

// Runs one input line. False covers an unknown command, a wrong word count and a failed command
// alike, and ends the session in Registry. A blank line succeeds and prints nothing.
bool Line(Session& s, const std::string& text) {
  const std::vector<std::string> w = worldtool::Words(text);
  if (w.empty()) return true;
  const std::string& c = w[0];
  if (c == "add") return Add(s, w);
  if (c == "walk") return Walk(s, w);
  if (c == "nearest" || c == "random") return Search(w);
  if (c == "cursors") return Cursors(w);
  if (c == "remove" && w.size() == 2) {
    ToolEntity* e = s.Find(w[1]);
    if (e == nullptr) return false;
    s.Delete(e);
    return true;
  }
  if ((c == "hold" || c == "release") && w.size() == 2) {
    ToolEntity* e = s.Find(w[1]);
    if (e == nullptr) return false;
    if (c == "hold")
      e->AddReference();
    else
      e->ReleaseReference();
    std::printf("refs %d %u\n", e->handle, e->referenceCount);
    return true;
  }
  if (c == "squadron" && w.size() == 2) {
    int32_t id = 0;
    if (!worldtool::ParseInt(w[1], &id)) return false;
    Entity* e = LookupSquadronEntity(id);
    if (e == nullptr)
      std::printf("squadron none\n");
    else
      std::printf("squadron %d\n", static_cast<ToolEntity*>(e)->handle);
    return true;
  }
  if (c == "rect" && w.size() == 9) {
    // The first four numbers form one rectangle and the last four the other, passed as r and r +
    // 4.
    int32_t r[8];
    for (int i = 0; i < 8; ++i)
      if (!worldtool::ParseInt(w[i + 1], &r[i])) return false;
    int32_t out[4];
    // The out array has no initial values, so it is read only when the function reports an
    // overlap.
    if (IntersectRects(r, r + 4, out))
      std::printf("rect 1 %d %d %d %d\n", out[0], out[1], out[2], out[3]);
    else
      std::printf("rect 0\n");
    return true;
  }
  if (c == "seed" && w.size() == 4) {
    int32_t a = 0, b = 0, d = 0;
    if (!worldtool::ParseInt(w[1], &a) || !worldtool::ParseInt(w[2], &b) || !worldtool::ParseInt(w[3], &d)) return false;
    SimWorld::Get().SeedRandom(a, b, d);
    return true;
  }
  if (c == "rand" && w.size() == 1) {
    std::printf("rand %.8f\n", static_cast<double>(SimWorld::Get().Random()));
    return true;
  }
  return false;
}

// One Session lives across all lines, so handles stay valid from one line to the next. The first
// failing line is echoed and ends the run with exit code 2.
int Registry(const std::vector<std::string>& args) {
  if (!args.empty()) return worldtool::Fail("registry takes no arguments; it reads its lines from stdin");
  // Seeded as by "seed 1 2 3", so a search or draw before any "seed" line repeats.
  SimWorld::Get().SeedRandom(1, 2, 3);
  Session s;
  for (std::string line; std::getline(std::cin, line);) {
    // Lines with CRLF endings keep their '\r' after getline; dropping it keeps it out of the
    // echoed error line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!Line(s, line)) {
      std::printf("error %s\n", line.c_str());
      std::fflush(stdout);
      return 2;
    }
    // Flushing after each line lets a program that drives this one through a pipe read an answer
    // before it sends the next line.
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

// The static object this expands to registers the command during static initialization, before
// main looks it up.
WORLDTOOL_COMMAND("registry", "registry < lines (add, walk, nearest, random, remove, hold, release, cursors, squadron, rect, seed, rand)", Registry);
