/*
 * Registers the shell's dialog and control classes by type bit, so the GUI can build an object
 * from a description that carries such a bit. Two constant tables pair bits with create functions;
 * registration walks the dialogs and then the controls.
 */
#include "gui/shell_gui_types.h"

#include "gui/animated_bitmaps.h"
#include "gui/bitmap_dialog.h"
#include "gui/gui_manager.h"
#include "gui/setting_controls.h"
#include "gui/shell_buttons.h"

namespace {
struct DialogRow {
  uint32_t bit;
  GuiDialogCreate create;
};
struct ControlRow {
  uint32_t bit;
  GuiControlCreate create;
};
// A class still to be built has no create function yet; its bit is left to the row-0 class.
constexpr DialogRow kDialogs[] = {
    {GUIBitmapDlg::kType, GUIBitmapDlg::Create},
    {GUIBmpScrollDlg::kType, GUIBmpScrollDlg::Create},
    {GUIBmpMoveDlg::kType, GUIBmpMoveDlg::Create},
};
// A row with a null function only notes the bit: the loop in RegisterShellGuiTypes skips it and
// registers nothing for it here.
constexpr ControlRow kControls[] = {
    {0x400, nullptr},  // GUIGhostButton
    {GUIFixBitmap::kType, GUIFixBitmap::Create},
    {GUIBitmapButton::kType, GUIBitmapButton::Create},
    {GUIMenuButton::kType, GUIMenuButton::Create},
    {GUIMenuCheckBox::kType, GUIMenuCheckBox::Create},
    {0x400000, nullptr},    // GUIMultiColorText
    {0x800000, nullptr},    // GUIMultiColorBlockText
    {0x1000000, nullptr},   // GUIFixedSizeBitmap
    {0x2000000, nullptr},   // GUIBlockEditBox
    {HeadBoard::kType, HeadBoard::Create},
    {0x10000, nullptr},     // GUITextBitmap
    {GUIScalableBitmap::kType, GUIScalableBitmap::Create},
    {GUIMovingBitmap::kType, GUIMovingBitmap::Create},
    {GUISliderControl::kType, GUISliderControl::Create},
    {GUIRadioControl::kType, GUIRadioControl::Create},
    {GUICheckBoxControl::kType, GUICheckBoxControl::Create},
    {GUIGroupControl::kType, GUIGroupControl::Create},
};
// Adding or dropping a row stops the build until this count is changed to match.
static_assert(sizeof kControls / sizeof kControls[0] == 17);
}  // namespace

void RegisterShellGuiTypes() {
  for (const DialogRow& row : kDialogs)
    if (row.create != nullptr) RegisterDialogType(row.bit, row.create);
  for (const ControlRow& row : kControls)
    if (row.create != nullptr) RegisterControlType(row.bit, row.create);
}
