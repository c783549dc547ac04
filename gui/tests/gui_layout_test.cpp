// The layout file: a manager's tree saved as chunks and rebuilt from them.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "services/stream_io.h"
#include "gui/gui_basic_controls.h"
#include "gui/tests/gui_harness.h"

namespace {

using namespace gui_harness;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Tags and head counts in file order.
std::vector<std::string> Walk(const std::vector<uint8_t>& f) {
  std::vector<std::string> out;
  size_t at = 0;
  // A tag and its size take 8 bytes, so the walk ends when fewer are left.
  while (at + 8 <= f.size()) {
    std::string tag(reinterpret_cast<const char*>(&f[at]), 4);
    // The size is stored low byte first. The top byte is widened to unsigned before its shift,
    // because as an int it could be moved into the sign bit.
    const uint32_t size = f[at + 4] | f[at + 5] << 8 | f[at + 6] << 16 | uint32_t(f[at + 7]) << 24;
    if (tag == "head") tag += " " + std::to_string(f[at + 8]);
    // A data chunk of 48 bytes is the record of a dialog or control and starts with the id; its
    // low byte is enough for the small ids used here.
    if (tag == "data" && size == 48) tag += " id " + std::to_string(f[at + 8]);
    out.push_back(tag);
    // Containers are entered, leaves skipped.
    at += (tag.rfind("head", 0) == 0 || tag.rfind("data", 0) == 0 ? 8 + size : 8);
    // The tag is still a bare "data" only when the size is not 48. The size just added is then
    // taken back, so the walk goes on right behind the header. For the manager's data chunk, which
    // is empty, both ways lead to the same place.
    if (tag == "data" && size != 48) at -= size;
  }
  return out;
}

// Gives each test a directory of its own under the system's temporary one, named after the test so
// that two tests don't share a layout file, and removes it with all its contents afterwards.
class GUILayoutTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("vorel_gui_layout_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    path = (dir / "layout.gui").string();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    GuiTest::TearDown();
  }
  // Loads from memory, so a test can patch or cut the bytes first. They are taken by value because
  // the stream wants a writable buffer, and the copy lives until the load is over.
  bool LoadBytes(GUIManager& m, std::vector<uint8_t> bytes) {
    MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
    return m.LoadLayout(s);
  }
  std::filesystem::path dir;
  std::string path;
};

TEST_F(GUILayoutTest, ListsAreWrittenTailFirstAndReadBackInOrder) {
  std::vector<uint8_t> bytes;
  {
    // The saving manager lives in a block of its own, so it is gone before the loading one is made
    // and only the file links the two.
    GUIManager m;
    GUIDialog* d = m.CreateDialog(Describe(1, {10, 20, 300, 200}, 0x1, nullptr, kGuiVisible | kGuiTitled, "T"));
    m.CreateControl(Describe(2, {5, 5, 50, 25}, GUIText::kType, d));    // B
    m.CreateControl(Describe(3, {5, 35, 50, 55}, GUIButton::kType, d));  // A, the head
    d->MoveTo({40, 50});  // the file keeps the current rectangle
    ASSERT_TRUE(m.SaveLayout(path.c_str()));
    bytes = ReadAll(path);
  }
  // A head counts the chunks that follow it in its container, the data chunk included: the manager
  // has data and one dialog, 2; the dialog has data and two controls, 3. Control 3 is the head of
  // the list, so it comes last in the file.
  EXPECT_EQ(Walk(bytes), (std::vector<std::string>{"PGUI", "head 2", "data", "PDLG", "head 3", "data id 1", "PCTL",
                                                   "head 1", "data id 2", "PCTL", "head 1", "data id 3"}));
  // Sizes: the dialog chunk is 68 + two control chunks of 76.
  EXPECT_EQ(bytes.size(), 8u + 20 + 8 + 68 + 2 * 76);
  GUIManager m;
  const GUICallback mine = LoggingCallback;
  // Set before the load and unknown to the manager that saved, so finding it on the loaded objects
  // below shows that callbacks come from the loading manager and not from the file.
  m.SetDefaultCallback(mine);
  ASSERT_TRUE(m.LoadLayout(path.c_str()));
  GUIDialog* d = m.dialogs;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(m.focusDialog, d);
  EXPECT_EQ(d->rect.left, 40);
  // The dialog was 200 - 20 = 180 high, and moved to top 50 it ends at 50 + 180 = 230.
  EXPECT_EQ(d->rect.bottom, 230);
  EXPECT_EQ(d->style, kGuiVisible | kGuiTitled);
  EXPECT_EQ(d->Title(), nullptr);  // texts are not stored
  ASSERT_NE(d->controls, nullptr);
  EXPECT_EQ(d->controls->id, 3);
  EXPECT_EQ(d->controls->next->id, 2);
  EXPECT_NE(dynamic_cast<GUIText*>(d->controls->next), nullptr);
  EXPECT_EQ(d->callback, mine);
  EXPECT_EQ(d->controls->callback, mine);
}

TEST_F(GUILayoutTest, ACountOfZeroEndsTheReadAndAnUnknownTypeGivesAButton) {
  GUIManager m;
  m.CreateControl(Describe(9, {0, 0, 10, 10}, 0x40000000));
  ASSERT_TRUE(m.SaveLayout(path.c_str()));
  std::vector<uint8_t> bytes = ReadAll(path);
  GUIManager back;
  ASSERT_TRUE(LoadBytes(back, bytes));
  ASSERT_NE(back.controls, nullptr);
  EXPECT_NE(dynamic_cast<GUIButton*>(back.controls), nullptr);
  // The object is built as a button, yet it keeps the type code from the file.
  EXPECT_EQ(back.controls->type, 0x40000000u);
  EXPECT_EQ(back.activeControl, back.controls);
  // The count follows the 8-byte header of PGUI and the 8-byte header of the head chunk. It was 2,
  // so clearing the low byte makes it zero.
  bytes[16] = 0;  // the manager's head count
  // The load succeeds without reading the chunks behind the head, and the control from the load
  // before is gone: a good load replaces the tree.
  ASSERT_TRUE(LoadBytes(back, bytes));
  EXPECT_EQ(back.controls, nullptr);
}

TEST_F(GUILayoutTest, ADamagedFileIsRefusedAndChangesNothing) {
  GUIManager m;
  GUIDialog* d = m.CreateDialog(Describe(1, {0, 0, 100, 100}, 0x1));
  m.CreateControl(Describe(2, {5, 5, 50, 25}, GUIButton::kType, d));
  ASSERT_TRUE(m.SaveLayout(path.c_str()));
  const std::vector<uint8_t> whole = ReadAll(path);
  // The file has 180 bytes. The cuts leave nothing, less than one header, part of the dialog's
  // header (28 to 35), half of the file, and all but the last byte.
  for (size_t cut : {size_t(0), size_t(7), size_t(30), whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(LoadBytes(m, std::vector<uint8_t>(whole.begin(), whole.begin() + cut)));
    // The same pointer, not just an equal dialog: a refused load must leave the existing objects
    // in place, since callers may still hold them.
    ASSERT_EQ(m.dialogs, d);
    EXPECT_EQ(d->controls->id, 2);
  }
  // A chunk claiming more than its container holds.
  std::vector<uint8_t> bad = whole;
  // The dialog chunk starts at 28, with its size at 32. The true size is 68 + 76 = 144; changing
  // the low byte makes it 255, more than the 144 bytes left after the header.
  bad[32] = 0xff;  // the dialog chunk's size
  EXPECT_FALSE(LoadBytes(m, bad));
  EXPECT_EQ(m.LayoutError(), "chunk \"PDLG\": size 255 runs past its parent");
  const std::string missing = (dir / "missing.gui").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(m.LoadLayout(missing.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gui: layout \"" + missing + "\" not loaded: cannot be opened\n");
  EXPECT_EQ(m.LayoutError(), "cannot be opened");
  EXPECT_EQ(m.dialogs, d);
  // A file that can't be opened gives no manager at all, rather than an empty one.
  EXPECT_EQ(GUIManager::CreateFromFile((dir / "missing.gui").string().c_str()), nullptr);
}

TEST_F(GUILayoutTest, PositionsFarOffTheScreenAreRefused) {
  // Offsets this large would overflow when added to their parents' origins.
  const std::pair<ScreenRect, const char*> cases[] = {
      {{32768, 0, 32800, 10}, "data: left 32768 is beyond +-32767 pixels"},
      {{0, -40000, 10, 10}, "data: top -40000 is beyond +-32767 pixels"},
      {{0, 0, 10, 2000000000}, "data: bottom 2000000000 is beyond +-32767 pixels"}};
  for (const auto& [r, why] : cases) {
    GUIManager m;
    m.CreateControl(Describe(3, r, GUIButton::kType));
    // Saving doesn't check the range, so the refusal has to come from the load.
    ASSERT_TRUE(m.SaveLayout(path.c_str()));
    GUIManager back;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(back.LoadLayout(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gui: layout \"" + path + "\" not loaded: " + why + "\n");
    EXPECT_EQ(back.LayoutError(), why);
    EXPECT_EQ(back.controls, nullptr);
  }
  GUIManager m;
  // The limit itself is still accepted, on both sides.
  m.CreateControl(Describe(3, {-32767, 0, 32767, 10}, GUIButton::kType));
  ASSERT_TRUE(m.SaveLayout(path.c_str()));
  GUIManager back;
  EXPECT_TRUE(LoadBytes(back, ReadAll(path)));
}

TEST_F(GUILayoutTest, DeepNestingIsRefused) {
  // Dialogs inside dialogs, deeper than any screen: each chunk holds the next.
  std::vector<uint8_t> inner;
  // Puts a tag and a size, low byte first, before the content. Each level adds 76 bytes, so from
  // the fourth one (68 + 3 * 76 = 296) the size needs more than one byte.
  const auto wrap = [](const char* tag, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> out(tag, tag + 4);
    const uint32_t n = static_cast<uint32_t>(content.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), content.begin(), content.end());
    return out;
  };
  const std::vector<uint8_t> head2{'h', 'e', 'a', 'd', 4, 0, 0, 0, 2, 0, 0, 0};
  std::vector<uint8_t> data = {'d', 'a', 't', 'a', 48, 0, 0, 0};
  data.resize(8 + 48, 0);
  // The type lies 24 bytes into the record, behind the 8-byte header. The other fields stay zero.
  data[8 + 24] = 1;  // dialog type 0x1
  // Built from the inside out: each round wraps the dialogs made so far, and 200 levels are well
  // past the limit of 64.
  for (int depth = 0; depth < 200; ++depth) {
    std::vector<uint8_t> content = head2;
    content.insert(content.end(), data.begin(), data.end());
    content.insert(content.end(), inner.begin(), inner.end());
    inner = wrap("PDLG", content);
  }
  std::vector<uint8_t> file = head2;
  // Only the outermost dialog follows this head, so its count drops from 2 to 1.
  file[8] = 1;
  file.insert(file.end(), inner.begin(), inner.end());
  GUIManager m;
  EXPECT_FALSE(LoadBytes(m, file));
  EXPECT_EQ(m.LayoutError(), "chunk: nested deeper than 64 levels");
  EXPECT_EQ(m.dialogs, nullptr);
}

TEST_F(GUILayoutTest, ARefusalNamesTheChunkOrField) {
  GUIManager m;
  GUIDialog* d = m.CreateDialog(Describe(1, {0, 0, 100, 100}, 0x1));
  m.CreateControl(Describe(2, {5, 5, 50, 25}, GUIButton::kType, d));
  ASSERT_TRUE(m.SaveLayout(path.c_str()));
  const std::vector<uint8_t> whole = ReadAll(path);
  // File order: PGUI 0, head 8, data 20, PDLG 28 (head 36, data 48, PCTL 104 (head 112, data 124)).
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* why;
  };
  const auto cut = [&](size_t n) { return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)); };
  std::vector<uint8_t> shortData = whole;
  // The dialog's data chunk starts at 48, with its size at 52. Eight bytes hold the id and the
  // left edge, so the top edge is the first field that can't be read.
  shortData[52] = 8;  // the dialog's data chunk holds 8 bytes of its 48
  // The whole file has 180 bytes, so PGUI gives its size as 180 - 8 = 172. Cut to 30 bytes, it has
  // 22 left behind that header.
  const Case cases[] = {
      {"empty", {}, "chunk \"PGUI\": ends before the chunks its head counts"},
      {"header cut", cut(7), "chunk header: at 0 runs past its parent"},
      {"cut inside", cut(30), "chunk \"PGUI\": size 172 runs past its parent"},
      {"data short", shortData, "data: top: runs past the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GUIManager back;
    EXPECT_FALSE(LoadBytes(back, c.bytes));
    EXPECT_EQ(back.LayoutError(), c.why);
  }
  GUIManager back;
  ASSERT_TRUE(LoadBytes(back, whole));
  EXPECT_EQ(back.LayoutError(), "");
}

}  // namespace
