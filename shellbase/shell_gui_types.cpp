/*
 * Fills the GUI type tables with the shell's own classes, so that dialogs and controls can be
 * created from their type bits. Two constant tables pair a bit with a create function, and
 * RegisterShellGuiTypes walks them, dialogs before controls. It has to run before a screen that
 * uses these types is built.
 */
#include "shellbase/shell_gui_types.h"

#include "shellbase/animated_bitmaps.h"
#include "shellbase/bitmap_dialog.h"
#include "gui/gui_manager.h"
#include "shellbase/setting_controls.h"
#include "shellbase/shell_buttons.h"
#include "shellbase/text_controls.h"
#include "shellbase/text_panel.h"

namespace {
struct DialogRow {
  uint32_t bit;
  GuiDialogCreate create;
};
struct ControlRow {
  uint32_t bit;
  GuiControlCreate create;
};
// The order of the rows.
constexpr DialogRow kDialogs[] = {
    {GUIBitmapDlg::kType, GUIBitmapDlg::Create},
    {GUIBmpScrollDlg::kType, GUIBmpScrollDlg::Create},
    {GUIBmpMoveDlg::kType, GUIBmpMoveDlg::Create},
};
// The bits come from each class's own kType, so a class and its row cannot drift apart.
constexpr ControlRow kControls[] = {
    {GUIGhostButton::kType, GUIGhostButton::Create},
    {GUIFixBitmap::kType, GUIFixBitmap::Create},
    {GUIBitmapButton::kType, GUIBitmapButton::Create},
    {GUIMenuButton::kType, GUIMenuButton::Create},
    {GUIMenuCheckBox::kType, GUIMenuCheckBox::Create},
    {GUIMultiColorText::kType, GUIMultiColorText::Create},
    {GUIMultiColorBlockText::kType, GUIMultiColorBlockText::Create},
    {GUIFixedSizeBitmap::kType, GUIFixedSizeBitmap::Create},
    {GUIBlockEditBox::kType, GUIBlockEditBox::Create},
    {HeadBoard::kType, HeadBoard::Create},
    {GUITextBitmap::kType, GUITextBitmap::Create},
    {GUIScalableBitmap::kType, GUIScalableBitmap::Create},
    {GUIMovingBitmap::kType, GUIMovingBitmap::Create},
    {GUISliderControl::kType, GUISliderControl::Create},
    {GUIRadioControl::kType, GUIRadioControl::Create},
    {GUICheckBoxControl::kType, GUICheckBoxControl::Create},
    {GUIGroupControl::kType, GUIGroupControl::Create},
};
// Stops the build when a control row is added or dropped without changing this count as well.
static_assert(sizeof kControls / sizeof kControls[0] == 17);
}  // namespace

void RegisterShellGuiTypes() {
  for (const DialogRow& row : kDialogs) RegisterDialogType(row.bit, row.create);
  for (const ControlRow& row : kControls) RegisterControlType(row.bit, row.create);
}
