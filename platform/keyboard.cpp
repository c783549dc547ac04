#include "platform/keyboard.h"

#include <array>
#include <bitset>

namespace platform {
namespace {

// One typewriter key of a layout: where it is, its virtual key and what it types. A dead key
// (an accent waiting for the next letter) types nothing on its own but can still be scanned for.
struct TypewriterKey {
  uint8_t usage;
  uint8_t vk;
  uint8_t normal;
  uint8_t shifted;
  bool dead = false;
  bool deadShifted = false;
};

// Letters, digits and the punctuation keys; the letters and digits of each layout are filled in
// by Letters() below, these are the keys that differ.
constexpr TypewriterKey kUsPunctuation[] = {
    {45, 0xBD, '-', '_'},   {46, 0xBB, '=', '+'},  {47, 0xDB, '[', '{'},  {48, 0xDD, ']', '}'},
    {49, 0xDC, '\\', '|'},  {50, 0xDC, '\\', '|'}, {51, 0xBA, ';', ':'},  {52, 0xDE, '\'', '"'},
    {53, 0xC0, '`', '~'},   {54, 0xBC, ',', '<'},  {55, 0xBE, '.', '>'},  {56, 0xBF, '/', '?'},
    {100, 0xE2, '\\', '|'},
};
constexpr TypewriterKey kGermanPunctuation[] = {
    {45, 0xDB, 0xDF, '?'},  {46, 0xDD, 0xB4, '`', true, true}, {47, 0xBA, 0xFC, 0xDC},
    {48, 0xBB, '+', '*'},   {49, 0xBF, '#', '\''}, {50, 0xBF, '#', '\''}, {51, 0xC0, 0xF6, 0xD6},
    {52, 0xDE, 0xE4, 0xC4}, {53, 0xDC, '^', 0xB0, true, false},          {54, 0xBC, ',', ';'},
    {55, 0xBE, '.', ':'},   {56, 0xBD, '-', '_'},  {100, 0xE2, '<', '>'},
};
constexpr TypewriterKey kFrenchPunctuation[] = {
    {45, 0xDB, ')', 0xB0},  {46, 0xBB, '=', '+'},  {47, 0xDD, '^', 0xA8, true, true},
    {48, 0xBA, '$', 0xA3},  {49, 0xDC, '*', 0xB5}, {50, 0xDC, '*', 0xB5}, {51, 'M', 'm', 'M'},
    {52, 0xC0, 0xF9, '%'},  {53, 0xDE, 0xB2, 0},   {16, 0xBC, ',', '?'},  {54, 0xBE, ';', '.'},
    {55, 0xBF, ':', '/'},   {56, 0xDF, '!', 0xA7}, {100, 0xE2, '<', '>'},
};

constexpr uint8_t kUsShiftedDigits[10] = {')', '!', '@', '#', '$', '%', '^', '&', '*', '('};
constexpr uint8_t kGermanShiftedDigits[10] = {'=', '!', '"', 0xA7, '$', '%', '&', '/', '(', ')'};
constexpr uint8_t kFrenchDigits[10] = {0xE0, '&', 0xE9, '"', '\'', '(', '-', 0xE8, '_', 0xE7};

// The whole table of a layout, indexed by usage (0: no key there).
using LayoutTable = std::array<TypewriterKey, 101>;

template <size_t N>
LayoutTable BuildLayout(KeyboardLayout layout, const TypewriterKey (&punctuation)[N]) {
  LayoutTable t{};
  // Usages 4-29 are the letter positions a-z of a US keyboard.
  for (int i = 0; i < 26; ++i) {
    uint8_t letter = static_cast<uint8_t>('A' + i);
    if (layout == KeyboardLayout::German) {
      if (letter == 'Y') letter = 'Z';
      else if (letter == 'Z') letter = 'Y';
    } else if (layout == KeyboardLayout::French) {
      if (letter == 'A') letter = 'Q';
      else if (letter == 'Q') letter = 'A';
      else if (letter == 'W') letter = 'Z';
      else if (letter == 'Z') letter = 'W';
    }
    t[4 + i] = {static_cast<uint8_t>(4 + i), letter, static_cast<uint8_t>(letter + 32), letter};
  }
  // Usages 30-39 are the digits 1-9, 0.
  for (int i = 0; i < 10; ++i) {
    const int digit = (i + 1) % 10;
    const uint8_t vk = static_cast<uint8_t>('0' + digit);
    uint8_t normal = vk, shifted = kUsShiftedDigits[digit];
    if (layout == KeyboardLayout::German) shifted = kGermanShiftedDigits[digit];
    if (layout == KeyboardLayout::French) normal = kFrenchDigits[digit], shifted = vk;
    t[30 + i] = {static_cast<uint8_t>(30 + i), vk, normal, shifted};
  }
  // The French M sits where a US keyboard has its semicolon; its comma key where the M was.
  if (layout == KeyboardLayout::French) t[16] = {};
  for (const TypewriterKey& k : punctuation) t[k.usage] = k;
  return t;
}

const LayoutTable& Table(KeyboardLayout layout) {
  static const LayoutTable us = BuildLayout(KeyboardLayout::US, kUsPunctuation);
  static const LayoutTable german = BuildLayout(KeyboardLayout::German, kGermanPunctuation);
  static const LayoutTable french = BuildLayout(KeyboardLayout::French, kFrenchPunctuation);
  switch (layout) {
    case KeyboardLayout::German: return german;
    case KeyboardLayout::French: return french;
    default: return us;
  }
}

KeyboardLayout g_layout = KeyboardLayout::US;
std::bitset<256> g_held;

const TypewriterKey* KeyOfVk(uint32_t vk) {
  if (vk == 0) return nullptr;
  for (const TypewriterKey& k : Table(g_layout))
    if (k.usage != 0 && k.vk == vk) return &k;
  return nullptr;
}

// Keys that type the same everywhere.
uint8_t FixedCharacter(uint32_t vk, bool ctrl) {
  switch (vk) {
    case 0x08: return ctrl ? 0x7F : 0x08;  // Backspace
    case 0x09: return ctrl ? 0 : 0x09;     // Tab
    case 0x0D: return ctrl ? 0x0A : 0x0D;  // Enter
    case 0x1B: return 0x1B;                // Esc
    case 0x20: return ' ';
    default: break;
  }
  if (ctrl) return 0;
  if (vk >= 0x60 && vk <= 0x69) return static_cast<uint8_t>('0' + (vk - 0x60));  // the keypad
  switch (vk) {
    case 0x6A: return '*';
    case 0x6B: return '+';
    case 0x6D: return '-';
    case 0x6E: return g_layout == KeyboardLayout::US ? '.' : ',';
    case 0x6F: return '/';
    default: return 0;
  }
}

}  // namespace

KeyboardLayout CurrentKeyboardLayout() { return g_layout; }
void SetKeyboardLayout(KeyboardLayout layout) { g_layout = layout; }

uint32_t VirtualKeyAtPosition(uint32_t usage) {
  const LayoutTable& t = Table(g_layout);
  return usage < t.size() ? t[usage].vk : 0;
}

uint32_t VirtualKeyOfUsage(uint32_t usage, bool numLock) {
  if (uint32_t vk = VirtualKeyAtPosition(usage)) return vk;
  if (usage >= 58 && usage <= 69) return 0x70 + (usage - 58);  // F1-F12
  // The keypad, 1-9 then 0 (usages 89-98), and its point: digits with Num Lock, else the keys
  // printed under them.
  static constexpr uint8_t kKeypadOff[10] = {0x23, 0x28, 0x22, 0x25, 0x0C, 0x27, 0x24, 0x26, 0x21, 0x2D};
  if (usage >= 89 && usage <= 97) return numLock ? 0x61 + (usage - 89) : kKeypadOff[usage - 89];
  if (usage == 98) return numLock ? 0x60 : 0x2D;
  if (usage == 99) return numLock ? 0x6E : 0x2E;
  switch (usage) {
    case 40: return 0x0D;   // Enter
    case 41: return 0x1B;   // Esc
    case 42: return 0x08;   // Backspace
    case 43: return 0x09;   // Tab
    case 44: return 0x20;   // Space
    case 57: return 0x14;   // Caps Lock
    case 70: return 0x2C;   // Print Screen
    case 71: return 0x91;   // Scroll Lock
    case 72: return 0x13;   // Pause
    case 73: return 0x2D;   // Insert
    case 74: return 0x24;   // Home
    case 75: return 0x21;   // Page Up
    case 76: return 0x2E;   // Delete
    case 77: return 0x23;   // End
    case 78: return 0x22;   // Page Down
    case 79: return 0x27;   // Right
    case 80: return 0x25;   // Left
    case 81: return 0x28;   // Down
    case 82: return 0x26;   // Up
    case 83: return 0x90;   // Num Lock
    case 84: return 0x6F;   // keypad /
    case 85: return 0x6A;   // keypad *
    case 86: return 0x6D;   // keypad -
    case 87: return 0x6B;   // keypad +
    case 88: return 0x0D;   // keypad Enter
    case 156: return 0x0C;  // Clear
    case 224: case 228: return kVkControl;
    case 225: case 229: return kVkShift;
    case 226: case 230: return kVkMenu;
    default: return 0;
  }
}

int32_t KeyScan(uint8_t c) {
  const LayoutTable& t = Table(g_layout);
  for (const TypewriterKey& k : t)
    if (k.usage != 0 && k.normal == c && c != 0) return k.vk;
  for (const TypewriterKey& k : t)
    if (k.usage != 0 && k.shifted == c && c != 0) return 0x100 | k.vk;
  switch (c) {
    case ' ': return 0x20;
    case 0x0D: return 0x0D;
    case 0x09: return 0x09;
    case 0x08: return 0x08;
    case 0x1B: return 0x1B;
    default: return -1;
  }
}

uint8_t KeyCharacter(uint32_t vk, bool shift, bool ctrl) {
  if (const TypewriterKey* k = KeyOfVk(vk)) {
    if (ctrl) return (vk >= 'A' && vk <= 'Z') ? static_cast<uint8_t>(vk & 0x1F) : 0;
    if (shift ? k->deadShifted : k->dead) return 0;
    return shift ? k->shifted : k->normal;
  }
  return FixedCharacter(vk, ctrl);
}

bool IsKeyHeld(uint32_t vk) { return vk < g_held.size() && g_held[vk]; }

void NoteKeyMessage(uint32_t vk, bool down) {
  if (vk < g_held.size()) g_held[vk] = down;
}

void ForgetHeldKeys() { g_held.reset(); }

}  // namespace platform
