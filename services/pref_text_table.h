// The program-wide string table "tpref.dat": texts of the program's dialogs and in-flight menus.
#pragma once

class StringTable;

void CreatePrefTextTable();
void DestroyPrefTextTable();
// The table while it exists (null before CreatePrefTextTable and after DestroyPrefTextTable).
StringTable* GetPrefTextTable();
