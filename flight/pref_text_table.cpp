// The string tables are not read yet; the table stays empty.
#include "flight/pref_text_table.h"

void CreatePrefTextTable() {}
void DestroyPrefTextTable() {}
