// The game's default control layout: every remap list as a table, in the order it is built.
#include "services/command_bindings.h"
#include "services/program_variant.h"
#include "services/resource_locator.h"
#include "platform/keyboard.h"

namespace {

// A key: a virtual key, or the key that types a character in the current layout.
struct Key {
  int32_t vk = 0;
  // When nonzero this decides the key and vk is ignored; KeyOf turns it into a virtual key while
  // the lists are being built.
  uint8_t character = 0;
};
constexpr Key V(int32_t vk) { return {vk, 0}; }
constexpr Key Ch(char c) { return {0, static_cast<uint8_t>(c)}; }
// Takes character codes above 0x7F, such as 0xFC, which a plain char may hold as a negative
// number.
constexpr Key Ch(uint8_t c) { return {0, c}; }

// Which program a list or an entry belongs to; kBoth is the default and passes InProgram in
// either.
enum Program : uint8_t { kBoth, kSingle, kMulti };

// One binding of a remap list. BuildDefaultRemaps picks one of the three keys by language and
// drops the entry when its program does not fit the running one.
struct Entry {
  uint32_t code;
  uint32_t flags;
  // 1 binds through AddRemapKeyBinding with flags and key; 0 binds through AddRemapBinding, which
  // gets neither of them.
  int32_t keyMatching;
  Key key[3];  // other languages, German, French
  uint16_t command;  // after the common prefix 0xff10
  Program program = kBoth;
};

// Modifier bits, ORed into the flags beside 0x40 or 0x80: Up with kShift gives 0x80 | 0x10 = 0x90.
constexpr uint32_t kAlt = 0x01, kCtrl = 0x04, kShift = 0x10;

// Places the three language keys in key[0], key[1] and key[2], the order in which
// BuildDefaultRemaps indexes them.
constexpr Entry KeyEntry(uint32_t code, uint32_t flags, Key other, Key german, Key french, uint16_t command,
                         Program program) {
  return {code, flags, 1, {other, german, french}, command, program};
}
// First press, auto-repeat and release of a key, optionally with its language variants.
constexpr Entry Down(Key k, uint16_t cmd, uint32_t mods = 0, Program p = kBoth) {
  // Press and auto-repeat share the code 0x1005000; the 0x40 in the flags tells the first press
  // from a repeat.
  return KeyEntry(0x1005000, 0x40 | mods, k, k, k, cmd, p);
}
constexpr Entry Repeat(Key k, uint16_t cmd) { return KeyEntry(0x1005000, 0, k, k, k, cmd, kBoth); }
constexpr Entry Up(Key k, uint16_t cmd, uint32_t mods = 0, Program p = kBoth) {
  // A release has its own code as well as the 0x80, so one key can carry different commands for
  // press and release.
  return KeyEntry(0x1006000, 0x80 | mods, k, k, k, cmd, p);
}
constexpr Entry DownL(Key k, Key de, Key fr, uint16_t cmd) { return KeyEntry(0x1005000, 0x40, k, de, fr, cmd, kBoth); }
constexpr Entry UpL(Key k, Key de, Key fr, uint16_t cmd, Program p = kBoth) {
  return KeyEntry(0x1006000, 0x80, k, de, fr, cmd, p);
}
// A device event matched by its code alone.
constexpr Entry Code(uint32_t code, uint16_t cmd, Program p = kBoth) { return {code, 0, 0, {}, cmd, p}; }
// A device event matched by code, flags and key.
constexpr Entry CodeKey(uint32_t code, uint32_t flags, int32_t vk, uint16_t cmd) {
  // The callers in kList4 pass 0x84, which is the 0x80 of Up joined with kCtrl.
  return KeyEntry(code, flags, V(vk), V(vk), V(vk), cmd, kBoth);
}

// Keys.
constexpr Key kBack = V(0x08), kTab = V(0x09), kClear = V(0x0C), kEnter = V(0x0D), kPause = V(0x13), kEsc = V(0x1B),
              kSpace = V(0x20), kPgUp = V(0x21), kPgDn = V(0x22), kEnd = V(0x23), kHome = V(0x24), kLeft = V(0x25),
              kUpArrow = V(0x26), kRight = V(0x27), kDownArrow = V(0x28), kNumPlus = V(107),
              kNumMinus = V(109), kNumDot = V(110), kNumSlash = V(111);
// Pass capitals: L('A') is 65, the virtual key of A, while L('a') would be 97, which is Num(1).
constexpr Key L(char c) { return V(c); }  // letters and digits are their capitals
// Takes 0 to 9, giving 96 to 105.
constexpr Key Num(int n) { return V(96 + n); }
// Counts from 1: F(1) is 112 and F(12) is 123.
constexpr Key F(int n) { return V(111 + n); }

// Mouse and joystick event codes.
constexpr uint32_t kMouseX = 0x2004000, kMouseY = 0x2004001, kLeftDown = 0x2001000, kRightDown = 0x2001001,
                   kLeftUp = 0x2002000, kRightUp = 0x2002001, kLeftDouble = 0x2003000, kRightDouble = 0x2003001,
                   kLeftHeld = 0x2007000, kRightHeld = 0x2007001;
constexpr uint32_t Axis(int n) { return 0x3004000 + n; }
// Counts from 0, like Axis and ButtonUp: Button(2) is 0x3001002 and the release of the same
// button, ButtonUp(2), is 0x3002002.
constexpr uint32_t Button(int n) { return 0x3001000 + n; }
constexpr uint32_t ButtonUp(int n) { return 0x3002000 + n; }

constexpr Entry kList1[] = {
    Code(kMouseX, 0x00),     Code(kMouseY, 0x01),     Code(kLeftDown, 0x04),   Code(kRightDown, 0x05),
    Code(kLeftUp, 0x02),     Code(kRightUp, 0x03),    Code(kLeftDouble, 0x06), Code(kRightDouble, 0x07),
    Code(kLeftHeld, 0x08),   Code(kRightHeld, 0x09),
};

// Each command has two entries because a keypad key reports a digit with Num Lock on and a
// navigation key with it off: keypad 9 arrives as Num(9) or as Page Up, and both give 0x29 with
// Ctrl.
constexpr Entry kList13[] = {
    Up(Num(9), 0x29, kCtrl),   Up(kPgUp, 0x29, kCtrl),     Up(Num(3), 0x2a, kCtrl),
    Up(kPgDn, 0x2a, kCtrl),    Up(Num(8), 0x2b, kCtrl),    Up(kUpArrow, 0x2b, kCtrl),
    Up(Num(2), 0x2c, kCtrl),   Up(kDownArrow, 0x2c, kCtrl),
};

// The language variants move commands to other keys. French has N instead of S for 0x22, and
// kList4 makes the opposite swap for 0x728, so the two entries belong together. Punctuation goes
// through Ch, because its virtual key depends on the keyboard layout.
constexpr Entry kList2[] = {
    Up(kPause, 0x21),
    Up(L('P'), 0x21),
    UpL(L('S'), L('S'), L('N'), 0x22),
    Up(kEnter, 0x102, kAlt),
    Down(kEsc, 0x20),
    UpL(Ch(']'), Ch('+'), Ch('$'), 0x23, kSingle),
    UpL(Ch('['), Ch(uint8_t{0xFC}), Ch('^'), 0x24, kSingle),  // German u-umlaut
    UpL(Ch('\\'), Ch('<'), Ch('*'), 0x26, kSingle),
    Up(L('C'), 0x581, kShift, kMulti),
    Up(L('D'), 0x580, kShift, kMulti),
    Up(L('N'), 0x584, kShift, kMulti),
    Up(kBack, 0x27, 0, kMulti),
};

// The same key may appear several times as long as its flags differ: A is bound with 0x80, 0x90,
// 0x81 and 0x84 for plain, Shift, Alt and Ctrl. Space and button 0 send 0x37 on press and 0x38 on
// release, while commands 0x90 to 0x96 are bound to both press and release of their key.
constexpr Entry kList3[] = {
    Code(Axis(0), 0x30),
    Code(Axis(1), 0x31),
    Code(Axis(3), 0x32),
    Code(Axis(2), 0x33),
    Down(kTab, 0x36),
    Up(L('U'), 0x40),
    Up(F(6), 0x40),
    Down(kSpace, 0x37),
    Code(Button(0), 0x37),
    Up(kSpace, 0x38),
    Code(ButtonUp(0), 0x38),
    Up(L('R'), 0x39),
    Up(L('B'), 0x3a),
    Code(Button(2), 0x3a),
    Up(L('J'), 0x3b),
    Up(L('A'), 0x3c),
    Up(L('A'), 0x3d, kShift),
    Up(L('A'), 0x3e, kAlt),
    Up(L('A'), 0x3f, kCtrl, kSingle),
    Up(L('S'), 0xf2, kCtrl),
    Up(L('1'), 0x70), Up(L('2'), 0x71), Up(L('3'), 0x72), Up(L('4'), 0x73), Up(L('5'), 0x74),
    Up(L('6'), 0x75), Up(L('7'), 0x76), Up(L('8'), 0x77), Up(L('9'), 0x78), Up(L('0'), 0x79),
    Up(kNumMinus, 0x7a),
    Up(kNumPlus, 0x7b),
    UpL(Ch('-'), Ch(uint8_t{0xDF}), Ch(')'), 0x7a),  // German sharp s
    UpL(Ch('='), Ch(uint8_t{0xB4}), Ch('='), 0x7b),  // German acute accent
    Up(L('O'), 0x585, kShift, kMulti),
    Up(L('O'), 0x586, kCtrl, kMulti),
    Up(L('F'), 0x583, kShift, kMulti),
    Up(L('M'), 0x582, kShift, kMulti),
    DownL(Ch(','), Ch(','), Ch(';'), 0x90), UpL(Ch(','), Ch(','), Ch(';'), 0x90),
    DownL(Ch('/'), Ch('-'), Ch('!'), 0x91), UpL(Ch('/'), Ch('-'), Ch('!'), 0x91),
    DownL(Ch('.'), Ch('.'), Ch(':'), 0x92), UpL(Ch('.'), Ch('.'), Ch(':'), 0x92),
    Down(kUpArrow, 0x93), Up(kUpArrow, 0x93),
    Down(kDownArrow, 0x94), Up(kDownArrow, 0x94),
    Down(kLeft, 0x95), Up(kLeft, 0x95),
    Down(kRight, 0x96), Up(kRight, 0x96),
};

constexpr uint32_t kHatCodes[8] = {0x13008003, 0x13008006, 0x13008002, 0x13008008,
                                   0x13008004, 0x13008007, 0x13008001, 0x13008005};
// The first eight run parallel to kHatCodes: kList4 binds kHatCodes[i] together with kHatKeys[i],
// so a change of order in one array has to be made in the other.
constexpr int32_t kHatKeys[9] = {104, 105, 102, 99, 98, 97, 100, 103, 101};  // Num8 9 6 3 2 1 4 7, then Num5

// F9 to F12 share 0x736 for the first press and 0x737 for the release; only the auto-repeat
// command, 0x738 to 0x73b, tells the four keys apart. Z, Y and W name the same key position on
// English, German and French keyboards, and X lies beside it on all three. The Ctrl commands 0x710
// to 0x717 are reachable from the hat and from the keypad alike.
constexpr Entry kList4[] = {
    Up(F(1), 0x701),
    Up(F(2), 0x720), Up(F(3), 0x721), Up(F(4), 0x722), Up(F(5), 0x723), Up(F(6), 0x724), Up(F(7), 0x725),
    Up(F(8), 0x726),
    Code(kHatCodes[0], 0x709), Code(kHatCodes[1], 0x706), Code(kHatCodes[2], 0x705), Code(kHatCodes[3], 0x707),
    Code(kHatCodes[4], 0x708), Code(kHatCodes[5], 0x704), Code(kHatCodes[6], 0x702), Code(kHatCodes[7], 0x703),
    Code(0x13008009, 0x719),
    Code(ButtonUp(3), 0x709),
    CodeKey(kHatCodes[0], 0x84, kHatKeys[0], 0x710), CodeKey(kHatCodes[1], 0x84, kHatKeys[1], 0x711),
    CodeKey(kHatCodes[2], 0x84, kHatKeys[2], 0x712), CodeKey(kHatCodes[3], 0x84, kHatKeys[3], 0x713),
    CodeKey(kHatCodes[4], 0x84, kHatKeys[4], 0x714), CodeKey(kHatCodes[5], 0x84, kHatKeys[5], 0x715),
    CodeKey(kHatCodes[6], 0x84, kHatKeys[6], 0x716), CodeKey(kHatCodes[7], 0x84, kHatKeys[7], 0x717),
    Up(kPgUp, 0x709),
    Up(kPgDn, 0x70a),
    Up(kClear, 0x70b),
    Up(Num(0), 0x70b),
    Up(Num(8), 0x701), Up(Num(9), 0x706), Up(Num(6), 0x705), Up(Num(3), 0x707), Up(Num(2), 0x708),
    Up(Num(1), 0x704), Up(Num(4), 0x702), Up(Num(7), 0x703), Up(Num(5), 0x718),
    Up(Num(8), 0x710, kCtrl), Up(Num(9), 0x711, kCtrl), Up(Num(6), 0x712, kCtrl), Up(Num(3), 0x713, kCtrl),
    Up(Num(2), 0x714, kCtrl), Up(Num(1), 0x715, kCtrl), Up(Num(4), 0x716, kCtrl), Up(Num(7), 0x717, kCtrl),
    Up(Num(5), 0x718, kCtrl),
    Up(Num(8), 0x701, kAlt), Up(Num(9), 0x706, kAlt), Up(Num(6), 0x705, kAlt), Up(Num(3), 0x707, kAlt),
    Up(Num(2), 0x708, kAlt), Up(Num(1), 0x704, kAlt), Up(Num(4), 0x702, kAlt), Up(Num(7), 0x703, kAlt),
    UpL(L('N'), L('N'), L('S'), 0x728),
    Up(L('M'), 0x729),
    Up(L('F'), 0x72a),
    Up(L('E'), 0x72d),
    Up(L('D'), 0x72b),
    Up(L('T'), 0x72c),
    Up(L('L'), 0x72e),
    Up(L('O'), 0x72f),
    DownL(L('Z'), L('Y'), L('W'), 0x730), UpL(L('Z'), L('Y'), L('W'), 0x730),
    Down(L('X'), 0x731), Up(L('X'), 0x731),
    Down(kEnter, 0x732),
    Up(kEnter, 0x733),
    Code(Button(1), 0x732),
    Code(ButtonUp(1), 0x733),
    Down(kNumSlash, 0x73c),
    Up(kNumSlash, 0x73d),
    Up(kHome, 0x73e, 0, kSingle),
    Up(kEnd, 0x73f, 0, kSingle),
    Down(F(10), 0x736), Repeat(F(10), 0x73a), Up(F(10), 0x737),
    Down(F(9), 0x736), Repeat(F(9), 0x738), Up(F(9), 0x737),
    Down(F(12), 0x736), Repeat(F(12), 0x739), Up(F(12), 0x737),
    Down(F(11), 0x736), Repeat(F(11), 0x73b), Up(F(11), 0x737),
    Code(Button(4), 0x72d), Code(Button(5), 0x72b), Code(Button(6), 0x720), Code(Button(7), 0x721),
    // Device 4 is no device of this program; the bindings are kept as the layout has them.
    Code(0x4001000, 0x72d), Code(0x4001001, 0x72b), Code(0x4001002, 0x720), Code(0x4001003, 0x721),
};

// The two Tab entries differ in their flags alone, 0x80 against 0x90 with Shift.
constexpr Entry kList6[] = {
    Up(kTab, 0x100),
    Up(kTab, 0x101, kShift),
};

// The first entry has the code that Down and Repeat use but no flags or key, so it stands for a
// press of any key. F2 to F12 follow the pattern 0x200 + n - 1, for example 0x205 for F6; F1 needs
// Shift for 0x200 because its plain release gives 0x2d.
constexpr Entry kList8[] = {
    Code(0x1005000, 0x300),
    Up(F(1), 0x2d),
    Up(F(1), 0x200, kShift),
    Up(F(2), 0x201), Up(F(3), 0x202), Up(F(4), 0x203), Up(F(5), 0x204), Up(F(6), 0x205), Up(F(7), 0x206),
    Up(F(8), 0x207), Up(F(9), 0x208), Up(F(10), 0x209), Up(F(11), 0x20a), Up(F(12), 0x20b),
    Up(kEnter, 0x102, kAlt, kSingle),
    Up(kNumMinus, 0x5b3, kAlt, kMulti),
    Up(L('M'), 0x5b3, kAlt, kMulti),
    Code(kLeftHeld, 0x08),
    Code(kRightHeld, 0x09),
};

// Page Up, keypad 9 and joystick button 1 share 0x504, and Page Down, keypad 3 and button 0 share
// 0x505. The arrows, the Z position and X send their command on press and again on release.
constexpr Entry kList11[] = {
    Up(Num(9), 0x504),
    Up(Num(3), 0x505),
    Up(kPgUp, 0x504),
    Up(kPgDn, 0x505),
    Down(kLeft, 0x502), Up(kLeft, 0x502),
    Down(kRight, 0x503), Up(kRight, 0x503),
    Down(kUpArrow, 0x500), Up(kUpArrow, 0x500),
    Down(kDownArrow, 0x501), Up(kDownArrow, 0x501),
    Up(kHome, 0x508),
    Up(kEnd, 0x509),
    Up(Num(7), 0x508),
    Up(Num(1), 0x509),
    Code(Axis(0), 0x507),
    Code(Axis(1), 0x506),
    Code(Button(1), 0x504),
    Code(Button(0), 0x505),
    DownL(L('Z'), L('Y'), L('W'), 0x50a), UpL(L('Z'), L('Y'), L('W'), 0x50a),
    Down(L('X'), 0x50b), Up(L('X'), 0x50b),
};

constexpr Entry kList9[] = {
    Code(0x1005000, 0x300),
};

constexpr Entry kList5[] = {
    Code(Axis(0), 0x734),
    Code(Axis(1), 0x735),
};

// Built for the single-player program alone, as kDefaultLists marks the whole list; its entries
// therefore need no mark of their own.
constexpr Entry kList14[] = {
    Up(F(12), 0x608, kCtrl),
    Code(Axis(1), 0x602),
    Code(Axis(0), 0x601),
    Code(Axis(2), 0x600),
    Up(L('P'), 0x606),
    Up(F(1), 0x606),
    Up(L('N'), 0x605),
    Up(kNumDot, 0x605),
    Code(kHatCodes[0], 0x603),
    Code(kHatCodes[4], 0x604),
    Up(L('G'), 0x607),
    Up(Num(7), 0x607),
    Code(Button(0), 0x609),
    Code(Button(2), 0x60b),
    Code(Button(3), 0x60a),
    Up(kPause, 0x21),
};

// Repeats the first eight mouse bindings of kList1 but not its two held-button ones.
constexpr Entry kList10[] = {
    Code(kMouseX, 0x00),     Code(kMouseY, 0x01),     Code(kLeftDown, 0x04),   Code(kRightDown, 0x05),
    Code(kLeftUp, 0x02),     Code(kRightUp, 0x03),    Code(kLeftDouble, 0x06), Code(kRightDouble, 0x07),
    Up(kEsc, 0x408),
    Up(kEnter, 0x40c),
    Up(kSpace, 0x40d),
    Up(L('Q'), 0x408),
    Up(L('P'), 0x409),
    Up(kNumPlus, 0x40a),
    Up(kNumMinus, 0x40b),
    Up(F(1), 0x400), Up(F(2), 0x401), Up(F(3), 0x402), Up(F(4), 0x403), Up(F(5), 0x404), Up(F(6), 0x405),
    Up(F(7), 0x406), Up(F(8), 0x407),
    Up(kEnter, 0x102, kAlt, kSingle),
};

// A table with the id of the remap list it fills. The ids are not positions: the second list built
// is 13.
struct DefaultList {
  int32_t id;
  Program program;
  // Points into one of the constant tables above, which live as long as the program; nothing is
  // copied or freed.
  const Entry* entries;
  size_t count;
};

// The array length is deduced, so a table can gain or lose entries without a count to keep in
// step.
template <size_t N>
constexpr DefaultList List(int32_t id, const Entry (&e)[N], Program p = kBoth) {
  return {id, p, e, N};
}

// In the order they are built.
constexpr DefaultList kDefaultLists[] = {
    List(1, kList1),  List(13, kList13, kMulti), List(2, kList2), List(3, kList3),   List(4, kList4),
    List(6, kList6),  List(8, kList8),           List(11, kList11), List(9, kList9), List(5, kList5),
    List(14, kList14, kSingle), List(10, kList10),
};

// For a marked item both sides must agree: kSingle with multiplayer false compares false == false
// and is kept, while kMulti with false compares true == false and is dropped.
bool InProgram(Program p, bool multiplayer) { return p == kBoth || (p == kMulti) == multiplayer; }

// Resolves a key against the keyboard layout active at this moment. The result is stored in the
// binding, so a later change of layout takes effect only when the lists are built again.
int32_t KeyOf(const Key& k) {
  if (!k.character) return k.vk;
  // The low byte of the scan, as the layout's key table answers it (0xFF when no key types it).
  return platform::KeyScan(k.character) & 0xFF;
}

}  // namespace

// Builds the lists one after another. The binding calls carry no list id, so they have to stand
// between SelectRemapList and EndRemapList.
void BuildDefaultRemaps(RemapLanguage language, bool multiplayer) {
  const int variant = language == RemapLanguage::German ? 1 : language == RemapLanguage::French ? 2 : 0;
  for (const DefaultList& list : kDefaultLists) {
    // A list of the other program is skipped before it is selected, so this function does not
    // touch it at all.
    if (!InProgram(list.program, multiplayer)) continue;
    SelectRemapList(list.id);
    for (size_t i = 0; i < list.count; ++i) {
      const Entry& e = list.entries[i];
      if (!InProgram(e.program, multiplayer)) continue;
      // A character that no key types is still bound, with key 0xFF, so the number of bindings
      // does not depend on the keyboard.
      if (e.keyMatching)
        AddRemapKeyBinding(e.code, e.flags, KeyOf(e.key[variant]), kCommandBase | e.command, 0);
      else
        AddRemapBinding(e.code, kCommandBase | e.command, 0);
    }
    EndRemapList();
  }
}

void SetDefaultRemaps() {
  // The primary language of the installation: 7 German, 12 French.
  const uint16_t primary = GetLanguageId() & 0x3FF;
  // The low ten bits leave out the regional part of the id: 0x0407 and 0x0807 both give 7, and
  // 0x0C0C gives 12.
  const RemapLanguage language = primary == 7 ? RemapLanguage::German
                                 : primary == 12 ? RemapLanguage::French
                                                 : RemapLanguage::Other;
  BuildDefaultRemaps(language, GetProgramVariant().IsMultiplayer());
}
