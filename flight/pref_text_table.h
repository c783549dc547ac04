// The program-wide string table "tpref.dat": texts of the program's dialogs and in-flight menus.
#pragma once

void CreatePrefTextTable();
void DestroyPrefTextTable();
