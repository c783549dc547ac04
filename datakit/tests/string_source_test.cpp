/*
 * Checks the text source of string tables and the command that compiles it. The parser is tried
 * directly on good lines and on bad ones, with the exact message expected for each. The command
 * then runs on real files in a temporary folder, and its output is read back through the record
 * file and string table classes, which tests the writer against the reader.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "services/stream_io.h"
#include "services/string_table.h"
#include "datakit/datakit.h"
#include "datakit/string_table_writer.h"
#include "platform/tests/temp_folder.h"
#include "services/record_file.h"

namespace {

TEST(StringSource, ParsesIdsEscapesAndComments) {
  std::vector<datakit::StringEntry> e;
  std::string error;
  // The comment and the blank line make no entry, the carriage return before a newline must not
  // reach the text, and a tab with nothing after it gives an empty text.
  ASSERT_TRUE(datakit::ParseStringSource("# comment\n\n10\tTwo\\nlines\r\n0x20\ttab\\there\n7\tback\\\\slash\n11\t\n", &e, &error)) << error;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].id, 10u);
  EXPECT_EQ(e[0].text, "Two\nlines");
  EXPECT_EQ(e[1].id, 0x20u);
  EXPECT_EQ(e[1].text, "tab\there");
  EXPECT_EQ(e[2].text, "back\\slash");
  EXPECT_EQ(e[3].text, "");
}

TEST(StringSource, RefusesBadLinesWithTheirNumber) {
  // Each message begins with the line number, counted from 1. The id 4294967296 is 2^32, one more
  // than 32 bits can hold, and must be refused, not wrapped to 0.
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"1\tok\nno tab here\n", "2: expected id<TAB>text"},
      {"x1\ttext\n", "1: bad id \"x1\""},
      {"-1\ttext\n", "1: bad id \"-1\""},
      {"4294967296\ttext\n", "1: bad id \"4294967296\""},
      {"1\tbad \\q escape\n", "1: unknown escape \\q"},
      {"1\tends \\", "1: a backslash ends the text"},
      {"1\ta\n1\tb\n", "2: id 1 given twice"},
  };
  for (const Case& c : cases) {
    std::vector<datakit::StringEntry> e;
    std::string error;
    EXPECT_FALSE(datakit::ParseStringSource(c.source, &e, &error)) << c.source;
    EXPECT_EQ(error, c.error);
  }
  std::vector<datakit::StringEntry> e;
  std::string error;
  EXPECT_TRUE(datakit::ParseStringSource("1\t" + std::string(159, 'a'), &e, &error));
  EXPECT_FALSE(datakit::ParseStringSource("1\t" + std::string(160, 'a'), &e, &error));
  EXPECT_EQ(error, "1: text longer than 159 characters");
}

}  // namespace

namespace {

TEST(TableCommand, CompilesASourceTheGameLoads) {
  TempFolder temp("vorel_table");
  const std::filesystem::path& dir = temp.path();
  ASSERT_FALSE(dir.empty());
  // The ids are deliberately unsorted. The temporary stream closes at the end of the statement, so
  // the file is complete before the command reads it.
  std::ofstream(dir / "src.txt") << "# texts\n300\tthird\n100\tfirst\\nline\n200\tsecond\n";
  EXPECT_EQ(datakit::RunCommand({"table", (dir / "out.dat").string(), (dir / "src.txt").string()}), 0);
  std::ifstream in(dir / "out.dat", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  MemRWStream s(static_cast<int32_t>(bytes.size()), bytes.data());
  RecordFile rf;
  ASSERT_EQ(rf.Open(&s), 1);
  StringTable t;
  ASSERT_EQ(t.Load(rf), 1);
  EXPECT_STREQ(t.Find(100), "first\nline");
  EXPECT_STREQ(t.Find(200), "second");
  EXPECT_STREQ(t.Find(300), "third");

  std::ofstream(dir / "bad.txt") << "100\tok\nnot a line\n";
  testing::internal::CaptureStderr();
  EXPECT_NE(datakit::RunCommand({"table", (dir / "bad.dat").string(), (dir / "bad.txt").string()}), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bad.txt:2: expected id<TAB>text"), std::string::npos) << err;
  // A failed compile must leave no output file.
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.dat"));
  EXPECT_NE(datakit::RunCommand({"table", (dir / "x.dat").string()}), 0);
  testing::internal::CaptureStderr();
  EXPECT_NE(datakit::RunCommand({"table", (dir / "x.dat").string(), (dir / "missing.txt").string()}), 0);
  // Ends the capture; the text itself is not checked.
  testing::internal::GetCapturedStderr();
}

}  // namespace
