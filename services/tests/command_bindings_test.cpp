/*
 * Checks how raw input events become command codes and how those codes reach their handlers. Remap
 * lists are built by BuildDefaultRemaps, between SelectRemapList and EndRemapList, or from a remap
 * file, and they count in translation once ActivateRemapList has been called for them.
 * DispatchInputEvents then takes queued events, translates each through the active lists and calls
 * the handler bound to the resulting command. Lists, handlers and the dispatch switch are state
 * outside the fixture object, so the tests release, select and enable them in a set order. The
 * last two tests take the lists through their binary file form, whole and cut short.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/tests/scripted_input.h"
#include "platform/trace.h"

namespace {

// Commands in the order Record received them. It outlives a single test, so SetUp empties it.
std::vector<uint32_t> g_commands;
// The results 7 here, 9 in Other and 5 in Counter differ from each other and from the 0 and 1
// InvokeCommand gives by itself, so a returned number tells which handler ran.
int32_t Record(InputEvent* e) {
  g_commands.push_back(e->code);
  return 7;
}
int32_t Other(InputEvent*) { return 9; }

class CommandBindingsTest : public ScriptedInput {
 protected:
  void SetUp() override {
    ScriptedInput::SetUp();
    g_commands.clear();
  }

  // The command an event becomes under the lists given (activated in this order), 0 for none.
  static uint32_t Translate(uint32_t code, uint32_t flags, int32_t key, std::initializer_list<int32_t> lists) {
    // The order matters: where two lists bind the same event, the one activated last wins. F6
    // gives 0xff100040 for {4, 3} but 0xff100724 for {3, 4}.
    for (int32_t id : lists) ActivateRemapList(id);
    InputEvent e;
    e.code = code;
    e.flags = flags;
    e.key = key;
    // A successful translation overwrites e.code with the command, so the code is read only after
    // the call. On failure the event's own code must not leak out as a command, hence the 0.
    const uint32_t result = TranslateInputEvent(&e) ? e.code : 0;
    // Deactivating the same ids lets the next call start without them; a list left active would
    // also answer later events.
    for (int32_t id : lists) DeactivateRemapList(id);
    return result;
  }

  // All lists as (active, id, bindings from the head).
  static std::vector<std::vector<uint32_t>> Lists() {
    std::vector<std::vector<uint32_t>> out;
    for (bool active : {true, false})
      for (int32_t i = 0; i < RemapListCount(active); ++i) {
        // Each list becomes one flat row: two leading words, then five per binding. An inactive
        // list 5 with a single code-only binding reads {0, 5, kDown, 0xff100001, 0, 0, 0}. The
        // round-trip test relies on this 2 + 5n layout when it reverses bindings.
        std::vector<uint32_t> l = {active ? 1u : 0u, static_cast<uint32_t>(RemapListId(active, i))};
        for (int32_t b = 0; b < RemapBindingCount(active, i); ++b) {
          const RemapBinding r = RemapBindingAt(active, i, b);
          l.insert(l.end(), {r.eventCode, r.command, r.flags, static_cast<uint32_t>(r.key), static_cast<uint32_t>(r.keyMatching)});
        }
        out.push_back(l);
      }
    return out;
  }

  // Binary mode keeps the bytes as they are on disk, zeros included. A file that can't be opened
  // gives an empty string.
  std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Event codes of a key going down and a key coming up, as the trace prints them: 1005000 and
// 1006000.
constexpr uint32_t kDown = 0x1005000, kUp = 0x1006000;

TEST_F(CommandBindingsTest, TheDefaultListsMapTheGamesKeys) {
  // One row is a single event plus the setup it is translated under: language, program variant and
  // layout shape the lists, and the ids in `lists` are activated from left to right.
  struct Case {
    const char* what;
    RemapLanguage language;
    bool multiplayer;
    platform::KeyboardLayout layout;
    // The flag bits can be read off the rows. A released key has 0x80, to which Shift adds 0x10,
    // Ctrl 0x04 and Alt 0x01, so Ctrl+Shift+A released is 0x94. A first press has 0x40, and a held
    // key's repeat has neither 0x40 nor 0x80.
    uint32_t code, flags;
    int32_t key;
    std::initializer_list<int32_t> lists;
    uint32_t command;  // 0: no match
  } cases[] = {
      {"Shift+A released", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x90, 'A', {3}, 0xff10003d},
      {"A released", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x80, 'A', {3}, 0xff10003c},
      {"Ctrl+Shift+A released matches nothing", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x94, 'A', {3}, 0},
      {"F9 first press", RemapLanguage::Other, false, platform::KeyboardLayout::US, kDown, 0x40, 0x78, {4}, 0xff100736},
      {"F9 held", RemapLanguage::Other, false, platform::KeyboardLayout::US, kDown, 0x00, 0x78, {4}, 0xff100738},
      {"F11 held", RemapLanguage::Other, false, platform::KeyboardLayout::US, kDown, 0x00, 0x7A, {4}, 0xff10073b},
      {"F1 in the shell asks for help", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x80, 0x70, {8}, 0xff10002d},
      {"Alt+Enter in the shell", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x81, 0x0D, {8}, 0xff100102},
      {"any key pressed in the shell", RemapLanguage::Other, false, platform::KeyboardLayout::US, kDown, 0x50, 'Q', {8}, 0xff100300},
      {"the mouse's x", RemapLanguage::Other, false, platform::KeyboardLayout::US, 0x2004000, 0x100, 0, {1}, 0xff100000},
      {"stick axis 2 is the throttle", RemapLanguage::Other, false, platform::KeyboardLayout::US, 0x3004002, 0, 0, {3}, 0xff100033},
      {"hat ahead with Ctrl", RemapLanguage::Other, false, platform::KeyboardLayout::US, 0x13008003, 0x84, 104, {4}, 0xff100710},
      {"hat ahead", RemapLanguage::Other, false, platform::KeyboardLayout::US, 0x13008003, 0x80, 104, {4}, 0xff100709},
      {"']' on a US keyboard", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x80, 0xDD, {2}, 0xff100023},
      {"'+' on a German keyboard", RemapLanguage::German, false, platform::KeyboardLayout::German, kUp, 0x80, 0xBB, {2}, 0xff100023},
      {"u-umlaut on a German keyboard", RemapLanguage::German, false, platform::KeyboardLayout::German, kUp, 0x80, 0xBA, {2}, 0xff100024},
      {"'$' on a French keyboard", RemapLanguage::French, false, platform::KeyboardLayout::French, kUp, 0x80, 0xBA, {2}, 0xff100023},
      {"German Y for Z", RemapLanguage::German, false, platform::KeyboardLayout::German, kDown, 0x40, 'Y', {4}, 0xff100730},
      {"French S for N", RemapLanguage::French, false, platform::KeyboardLayout::French, kUp, 0x80, 'S', {4}, 0xff100728},
      {"French N up for S", RemapLanguage::French, false, platform::KeyboardLayout::French, kUp, 0x80, 'N', {2}, 0xff100022},
      {"'!' on a French keyboard", RemapLanguage::French, false, platform::KeyboardLayout::French, kDown, 0x40, 0xDF, {3}, 0xff100091},
      {"F6 with list 3 activated last", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x80, 0x75, {4, 3}, 0xff100040},
      {"F6 with list 4 activated last", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x80, 0x75, {3, 4}, 0xff100724},
      {"Up with list 11 activated last", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x80, 0x26, {3, 11}, 0xff100500},
      {"Up with list 3 activated last", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x80, 0x26, {11, 3}, 0xff100093},
      {"Home in the single-player flight", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x80, 0x24, {4}, 0xff10073e},
      {"no Home in the multiplayer flight", RemapLanguage::Other, true, platform::KeyboardLayout::US, kUp, 0x80, 0x24, {4}, 0},
      {"multiplayer Backspace", RemapLanguage::Other, true, platform::KeyboardLayout::US, kUp, 0x80, 0x08, {2}, 0xff100027},
      {"no ']' in the multiplayer flight", RemapLanguage::Other, true, platform::KeyboardLayout::US, kUp, 0x80, 0xDD, {2}, 0},
      {"multiplayer Alt+M in the shell", RemapLanguage::Other, true, platform::KeyboardLayout::US, kUp, 0x81, 'M', {8}, 0xff1005b3},
      {"multiplayer: no Alt+Enter", RemapLanguage::Other, true, platform::KeyboardLayout::US, kUp, 0x81, 0x0D, {8, 10}, 0},
      {"multiplayer list 13", RemapLanguage::Other, true, platform::KeyboardLayout::US, kUp, 0x84, 0x21, {13}, 0xff100029},
      {"multiplayer: no Ctrl+A", RemapLanguage::Other, true, platform::KeyboardLayout::US, kUp, 0x84, 'A', {3}, 0},
      {"multiplayer Shift+O", RemapLanguage::Other, true, platform::KeyboardLayout::US, kUp, 0x90, 'O', {3}, 0xff100585},
      {"no list 14 in the multiplayer program", RemapLanguage::Other, true, platform::KeyboardLayout::US, kUp, 0x80, 'G', {14}, 0},
      {"list 14", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x80, 'G', {14}, 0xff100607},
      {"list 7 is not built", RemapLanguage::Other, false, platform::KeyboardLayout::US, kUp, 0x80, 0x70, {7}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the lists of the row before would still be there, and a row expecting 0 could
    // match one of them.
    ReleaseRemapLists();
    platform::SetKeyboardLayout(c.layout);
    BuildDefaultRemaps(c.language, c.multiplayer);
    // A build leaves every list inactive, so the result below comes only from the ids that
    // Translate activates.
    EXPECT_EQ(RemapListCount(true), 0);
    // Ids that were not built, such as 7, or 14 in the multiplayer program, may be listed too:
    // activating them adds nothing and the event translates to 0.
    EXPECT_EQ(Translate(c.code, c.flags, c.key, c.lists), c.command);
  }
  // The lists in the order built, each inactive one linked in at the head.
  ReleaseRemapLists();
  BuildDefaultRemaps(RemapLanguage::Other, false);
  std::vector<int32_t> ids;
  // Index 0 is the head and so the list built last; counting down restores the building order.
  // Here 10 stands at index 0 and 1 at the highest index.
  for (int32_t i = RemapListCount(false) - 1; i >= 0; --i) ids.push_back(RemapListId(false, i));
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 6, 8, 11, 9, 5, 14, 10}));
}

TEST_F(CommandBindingsTest, ScriptedKeysReachTheirHandlersAndTheTraceShowsTheWay) {
  // Key 16 is Shift, 65 is A and 120 is F9. F9 goes down twice before it comes up, so the second
  // press arrives as a held key with flags 0 and maps to a different command from the first.
  Start("1 key down 16\n1 key down 65\n2 key up 65\n3 key up 16\n4 key down 120\n5 key down 120\n6 key up 120\n");
  platform::SetTraceTopics("input");
  testing::internal::CaptureStderr();
  BuildDefaultRemaps(RemapLanguage::Other, false);
  ActivateRemapList(3);
  ActivateRemapList(4);
  // Only these four commands get Record, so whatever else the script's events translate to leaves
  // no entry in g_commands.
  for (uint32_t c : {0xff10003du, 0xff100736u, 0xff100738u, 0xff100737u}) BindCommandHandler(c, Record, 0);
  for (int frame = 0; frame < 8; ++frame) {
    // Dispatching after every single frame hands events on in the frame they arrive, rather than
    // in one batch at the end.
    RunFrames(1, false);
    DispatchInputEvents();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // The topics are a global setting; left on, they would add trace lines to the stderr of later
  // tests.
  platform::SetTraceTopics("");
  // In order: Shift+A released, F9 first pressed, F9 held, F9 released.
  EXPECT_EQ(g_commands, (std::vector<uint32_t>{0xff10003d, 0xff100736, 0xff100738, 0xff100737}));
  // The event and its command must stand on adjacent lines, which ties the command to that event
  // and names the list that matched. Code and flags are printed in hex, the key in decimal: flags
  // 90 is 0x90, Shift plus released.
  EXPECT_NE(err.find("input 1006000 flags 90 value 0 key 65 char 65\ncommand ff10003d list 3\n"), std::string::npos) << err;
  EXPECT_NE(err.find("input 1005000 flags 0 value 1 key 120 char 0\ncommand ff100738 list 4\n"), std::string::npos) << err;
}

// A handler in object form. It keeps the number of calls and the last code, so the test can tell
// that a replaced object is no longer called.
struct Counter : CommandObject {
  int32_t HandleCommand(InputEvent* e) override {
    ++calls;
    last = e->code;
    return 5;
  }
  int calls = 0;
  uint32_t last = 0;
};

TEST_F(CommandBindingsTest, BindingsAreFoundLastBoundFirstAndDispatchCanBeOff) {
  Counter object;
  // InvokeCommand's own results are easy to mix up: 1 means dispatch is off, 0 means no handler
  // was found, and anything a handler returns is passed through unchanged.
  EXPECT_EQ(InvokeCommand(0xff100001), 1);  // disabled at start: nothing is called
  EnableCommandDispatch();
  EXPECT_EQ(InvokeCommand(0xff100001), 0);  // no handler
  ASSERT_EQ(BindCommandObject(0xff100001, &object, 1), 1);
  EXPECT_EQ(InvokeCommand(0xff100001), 5);
  EXPECT_EQ(object.last, 0xff100001u);
  ASSERT_EQ(BindCommandHandler(0xff100001, Record, 0), 1);  // replaces the object
  EXPECT_EQ(InvokeCommand(0xff100001), 7);
  // Still 1 from the call before the replacement, so a command has one handler at a time and the
  // second call went to Record alone.
  EXPECT_EQ(object.calls, 1);
  BindCommandHandler(0xff100002, Record, 0);
  BindCommandHandler(0xff100003, Other, 0);
  // Removal goes by function, not by command: Record sits on 0xff100001 and 0xff100002, so two
  // bindings go, while Other on 0xff100003 stays and still answers 9.
  EXPECT_EQ(RemoveCommandHandler(Record), 2);
  EXPECT_EQ(InvokeCommand(0xff100001), 0);
  EXPECT_EQ(InvokeCommand(0xff100003), 9);
  EXPECT_EQ(UnbindCommandHandler(0xff100003), 1);
  EXPECT_EQ(UnbindCommandHandler(0xff100003), 0);

  // An event no active list maps is dropped without a call; a mapped one reaches its handler;
  // after ReleaseCommandHandlers nothing is dispatched until dispatch is enabled again.
  SelectRemapList(20);
  AddRemapBinding(0x3001000, 0xff100009, 0);
  EndRemapList();
  ActivateRemapList(20);
  BindCommandHandler(0xff100009, Record, 0);
  // The InvokeCommand calls above already left an entry through Record; the comparison below needs
  // an empty list.
  g_commands.clear();
  InputEvent e;
  e.code = 0x3001001;
  // The queue takes a copy, so the same event can be changed and pushed again. The unmapped code
  // goes first to show that dropping it doesn't keep the mapped one behind it from being
  // dispatched.
  PushInputEventCopy(e);
  e.code = 0x3001000;
  PushInputEventCopy(e);
  DispatchInputEvents();
  EXPECT_EQ(g_commands, std::vector<uint32_t>{0xff100009});
  // Both events must be back in the pool, the dropped one as well; otherwise each unmapped event
  // would use up a slot for good.
  EXPECT_EQ(FreeInputEventCount(), kInputEventPoolSize);
  ReleaseCommandHandlers();
  PushInputEventCopy(e);
  DispatchInputEvents();
  EXPECT_EQ(FreeInputEventCount(), kInputEventPoolSize - 1);  // still queued
  EnableCommandDispatch();
  BindCommandHandler(0xff100009, Record, 0);
  DispatchInputEvents();
  // The event pushed while dispatch was off is delivered now, as the second entry after the one
  // recorded above. Switching off delays queued events; it doesn't discard them.
  EXPECT_EQ(g_commands.size(), 2u);
}

TEST_F(CommandBindingsTest, RemapListsAreSelectedAddedAndSearchedFromTheHead) {
  // A key binding added after a code-only one of the same code wins when it matches.
  SelectRemapList(5);
  // The code-only binding goes in first and so ends up behind the two key bindings. It acts as the
  // fallback: K with flags 0x90 differs from the 0x80 asked for and gets 0xff100001, while K with
  // 0x80 is caught earlier.
  AddRemapBinding(kUp, 0xff100001, 0);
  AddRemapKeyBinding(kUp, 0x80, 'K', 0xff100002, 0);
  AddRemapKeyBinding(kUp, 0x80, 'L', 0xff100002, 0);
  EndRemapList();
  EXPECT_EQ(Translate(kUp, 0x80, 'L', {5}), 0xff100002u);
  EXPECT_EQ(Translate(kUp, 0x80, 'K', {5}), 0xff100002u);
  EXPECT_EQ(Translate(kUp, 0x90, 'K', {5}), 0xff100001u);
  // List 5 still exists but is inactive after the calls above, so it takes no part in translation.
  EXPECT_EQ(Translate(kUp, 0x80, 'K', {}), 0u);
  // Replace reuses the binding of the same command in place.
  SelectRemapList(5);
  // With 1 as the last argument, the binding of 0xff100001 changes from kUp to kDown instead of
  // gaining a second entry, as the Lists() check below shows with its one binding.
  AddRemapBinding(kDown, 0xff100001, 1);
  EXPECT_EQ(RemoveRemapCommand(0xff100002), 1);  // both of them
  EXPECT_EQ(RemoveRemapCommand(0xff100002), 0);
  EndRemapList();
  EXPECT_EQ(RemoveRemapCommand(0xff100001), 0);  // no list is current
  EXPECT_EQ(Lists(), (std::vector<std::vector<uint32_t>>{{0, 5, kDown, 0xff100001, 0, 0, 0}}));
  // Selecting an id that is active makes a second, inactive list; the active one keeps working.
  ActivateRemapList(5);
  SelectRemapList(5);
  AddRemapBinding(kUp, 0xff100003, 0);
  EndRemapList();
  EXPECT_EQ(RemapListCount(true), 1);
  EXPECT_EQ(RemapListCount(false), 1);
  InputEvent e;
  e.code = kDown;
  // Only the active list 5 binds kDown; the new inactive one has just kUp. A match therefore
  // proves that the selection left the active list alone.
  EXPECT_EQ(TranslateInputEvent(&e), 1);
  EXPECT_EQ(DeactivateRemapList(5), 1);
  EXPECT_EQ(DeactivateRemapList(5), 0);
  EXPECT_EQ(ActivateRemapList(99), 0);
}

TEST_F(CommandBindingsTest, RemapFilesRoundTripInReverseOrder) {
  const std::string path = (dir_.path() / "EVRemap.dat").string();
  // No lists: the magic and the terminator.
  ASSERT_EQ(SaveRemapFileTo(path.c_str()), 1);
  // The length 8 is given because a string made from the bare literal would stop at the first zero
  // byte. Four bytes are the magic and four are a zero where the next list's id would stand.
  EXPECT_EQ(Bytes(path), std::string("RMAP\0\0\0\0", 8));
  EXPECT_EQ(LoadRemapFileFrom(path.c_str()), 1);
  EXPECT_EQ(RemapListCount(false), 0);

  BuildDefaultRemaps(RemapLanguage::German, true);
  // With two lists active, the snapshot covers both states, and the load has an active flag to
  // lose.
  ActivateRemapList(3);
  ActivateRemapList(8);
  const auto before = Lists();
  ASSERT_EQ(SaveRemapFileTo(path.c_str()), 1);
  ReleaseRemapLists();
  ASSERT_EQ(LoadRemapFileFrom(path.c_str()), 1);
  // Everything comes back inactive, each list's bindings reversed, the lists in reverse.
  EXPECT_EQ(RemapListCount(true), 0);
  // Loading links each list in at the head, as building does, so the list at index i of `before`
  // is found at size - 1 - i of `after`.
  auto after = Lists();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    std::vector<uint32_t> want = before[i];
    const std::vector<uint32_t>& got = after[before.size() - 1 - i];
    want[0] = 0;
    std::vector<uint32_t> reversed(want.begin(), want.begin() + 2);
    // Steps back through the row in groups of five and stops at the two leading words. A row of 12
    // words, two bindings, has words 7 to 11 copied first and then 2 to 6, with the order inside
    // each binding kept.
    for (size_t b = want.size(); b > 2; b -= 5) reversed.insert(reversed.end(), want.begin() + b - 5, want.begin() + b);
    EXPECT_EQ(got, reversed) << "list " << want[1];
  }
  // Saving again writes the file whole: a longer old file leaves no tail behind.
  ReleaseRemapLists();
  SelectRemapList(4);
  AddRemapBinding(1, 2, 0);
  EndRemapList();
  ASSERT_EQ(SaveRemapFileTo(path.c_str()), 1);
  // Magic 4, list header 8, one binding 20 and terminator 4 make 36 bytes.
  EXPECT_EQ(std::filesystem::file_size(path), 4u + 8u + 20u + 4u);
  // A missing file changes nothing; a wrong magic drops every list.
  EXPECT_EQ(LoadRemapFileFrom((dir_.path() / "none.dat").string().c_str()), 1);
  EXPECT_EQ(RemapListCount(false), 1);
  // Read as a little-endian word, the bytes 52 4d 41 58 give the 58414d52 that the message prints.
  const uint8_t bad[] = {'R', 'M', 'A', 'X', 0, 0, 0, 0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadRemapBytes(bad, sizeof bad), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vorel: EVRemap.dat: magic 58414d52 is not a remap file's; the lists are cleared\n");
  EXPECT_EQ(RemapListCount(false), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadRemapBytes(bad, 3), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorel: EVRemap.dat: ends before its magic; the lists are cleared\n");
}

TEST_F(CommandBindingsTest, AShortOrOversizedRemapFileKeepsWhatIsWhole) {
  // Two lists: id 3 with two bindings, id 5 with one.
  SelectRemapList(5);
  AddRemapBinding(0x3001000, 0xff100007, 0);
  EndRemapList();
  SelectRemapList(3);
  AddRemapBinding(0x3001001, 0xff100008, 0);
  AddRemapKeyBinding(kUp, 0x80, 'Q', 0xff100009, 0);
  EndRemapList();
  std::vector<uint8_t> file;
  FormatRemapFile(&file);
  // Offsets used by the cuts below: magic 0-3, list 3's header 4-11 and its bindings 12-31 and
  // 32-51, list 5's header 52-59 and its binding 60-79, terminator 80-83.
  ASSERT_EQ(file.size(), 4u + 8 + 40 + 8 + 20 + 4);
  struct Cut {
    size_t length;
    std::vector<int32_t> bindingsPerList;  // of the lists read, as they stand after the load
  } cuts[] = {
      {4, {}},          {7, {}},        {8, {0}},       {12, {0}},      {31, {0}},
      {32, {1}},        {52, {2}},      {60, {0, 2}},   {80, {1, 2}},   {83, {1, 2}},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(c.length));
    ReleaseRemapLists();
    testing::internal::CaptureStderr();
    // A cut file still returns 1, because its magic was good and the part that was read is kept.
    EXPECT_EQ(ReadRemapBytes(file.data(), c.length), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("EVRemap.dat"), std::string::npos);
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < RemapListCount(false); ++i) counts.push_back(RemapBindingCount(false, i));
    EXPECT_EQ(counts, c.bindingsPerList);
  }
  // A count far beyond the file stops at the end of the bytes; one beyond what the lists hold
  // stops at the limit.
  std::vector<uint8_t> huge = {'R', 'M', 'A', 'P', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // Three bindings more than a list may hold, so the limit is reached before the bytes run out.
  // Each is 20 bytes: the little-endian words 0x01001000 and 0xff101000, then three zero words.
  for (int i = 0; i < kMaxRemapBindings + 3; ++i)
    for (uint8_t b : {0, 0x10, 0, 1, 0x00, 0x10, 0x10, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) huge.push_back(b);
  ReleaseRemapLists();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadRemapBytes(huge.data(), huge.size()), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("more bindings"), std::string::npos);
  EXPECT_EQ(RemapBindingCount(false, 0), kMaxRemapBindings);
}

}  // namespace
