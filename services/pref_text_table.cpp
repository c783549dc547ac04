/*
 * Owns the one program-wide table; creating it again deletes the old one, so pointers fetched
 * earlier become invalid.
 */
#include "services/pref_text_table.h"

#include "services/string_table.h"

namespace {
StringTable* g_table = nullptr;
}  // namespace

void CreatePrefTextTable() {
  delete g_table;
  g_table = new StringTable("tpref.dat");
}

void DestroyPrefTextTable() {
  delete g_table;
  g_table = nullptr;
}

StringTable* GetPrefTextTable() { return g_table; }
