/*
 * Maps a control or dialog type number to the functions that build such an object, afresh or from
 * a layout stream. Two fixed-size tables live in one shared object, which the register functions
 * change and the finders search. Row 0 of each table is the fallback for a type that is not found,
 * so the scans that look up, add or remove a type start at row 1.
 */
#include "gui/gui_factory.h"

#include <array>

#include "gui/gui_basic_controls.h"
#include "gui/gui_list.h"
#include "gui/gui_manager.h"

namespace {

GUIDialog* CreatePlainDialog(const GUIDescription& d) { return new GUIDialog(d); }
GUIDialog* LoadPlainDialog(StreamIO&, const GUIDescription& d) { return new GUIDialog(d); }

struct TypeTables {
  std::array<GuiControlType, kGuiControlTypeRows> controls{};
  std::array<GuiDialogType, kGuiDialogTypeRows> dialogs{};

  TypeTables() { Reset(); }
  void Reset() {
    controls = {};
    dialogs = {};
    controls[0] = {GUIButton::kType, GUIButton::Create, GUIButton::Load};
    controls[1] = {GUIText::kType, GUIText::Create, GUIText::Load};
    controls[2] = {GUIList::kType, GUIList::Create, GUIList::Load};
    controls[3] = {GUICheckBox::kType, GUICheckBox::Create, GUICheckBox::Load};
    controls[4] = {GUIRadioButton::kType, GUIRadioButton::Create, GUIRadioButton::Load};
    controls[5] = {GUIVScroll::kType, GUIVScroll::Create, GUIVScroll::Load};
    controls[6] = {GUIHScroll::kType, GUIHScroll::Create, GUIHScroll::Load};
    controls[7] = {GUIBitmap::kType, GUIBitmap::Create, GUIBitmap::Load};
    controls[8] = {GUIFlic::kType, GUIFlic::Create, GUIFlic::Load};
    controls[9] = {GUIEditBox::kType, GUIEditBox::Create, GUIEditBox::Load};
    dialogs[0] = {0x1, CreatePlainDialog, LoadPlainDialog};
  }
};

// Built on the first call, so code that runs during static initialisation can already use the
// tables.
TypeTables& Tables() {
  static TypeTables tables;
  return tables;
}

// A row with type 0 is unused and ends the search. A control type without a match gets the button
// row.
template <typename Row, size_t N>
const Row& Find(const std::array<Row, N>& rows, uint32_t type) {
  for (size_t i = 1; i < N && rows[i].type != 0; ++i)
    if (rows[i].type == type) return rows[i];
  return rows[0];
}

// Takes the first row that is unused or already has this type; 0 means there was none. Only
// `create` is set: in an unused row `load` stays null, and the layout reader then skips such
// objects.
template <typename Row, size_t N, typename Create>
int32_t Register(std::array<Row, N>& rows, uint32_t bit, Create create) {
  for (size_t i = 1; i < N; ++i) {
    if (rows[i].type == 0 || rows[i].type == bit) {
      rows[i].type = bit;
      rows[i].create = create;
      return 1;
    }
  }
  return 0;
}

template <typename Row, size_t N>
void Unregister(std::array<Row, N>& rows, uint32_t bit) {
  for (size_t i = 1; i < N; ++i) {
    if (rows[i].type == bit) {
      rows[i] = Row{};
      return;
    }
  }
}

}  // namespace

const GuiControlType& FindControlType(uint32_t type) { return Find(Tables().controls, type); }
const GuiDialogType& FindDialogType(uint32_t type) { return Find(Tables().dialogs, type); }
int32_t RegisterControlType(uint32_t bit, GuiControlCreate create) { return Register(Tables().controls, bit, create); }
int32_t RegisterDialogType(uint32_t bit, GuiDialogCreate create) { return Register(Tables().dialogs, bit, create); }
void UnregisterControlType(uint32_t bit) { Unregister(Tables().controls, bit); }
void UnregisterDialogType(uint32_t bit) { Unregister(Tables().dialogs, bit); }
void ResetGuiTypeTables() { Tables().Reset(); }
