/*
 * Tracks the variant in force through a pointer that is never null; a variant passed in is not
 * owned and must outlive its use.
 */
#include "services/program_variant.h"

#include "services/room_table.h"
#include "platform/settings.h"

namespace {
ProgramVariant g_singlePlayer;
ProgramVariant* g_variant = &g_singlePlayer;
}  // namespace

const char* ProgramVariant::SettingsKey() const { return platform::Settings::kGameKey; }
void ProgramVariant::TickRoom() { TickCurrentRoom(); }

ProgramVariant& GetProgramVariant() { return *g_variant; }
void SetProgramVariant(ProgramVariant* variant) { g_variant = variant ? variant : &g_singlePlayer; }
