/*
 * Exercises the assert log by sending entries through Handle and reading the file back byte for
 * byte. The fixture gives each test its own file, seeded with old text, and points the one shared
 * log at it, so ResetForTest has to run before the first entry. The message box is answered by a
 * preset headless reply. Fatal entries are followed along both ways out: Retry ends in an
 * exception, Cancel or a suppressed box in the end of the process.
 */
#include "services/assert_log.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/message_box.h"

namespace {

namespace fs = std::filesystem;

class AssertLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test's name holds a slash, as in DropWhatTheFlagsSay/flags4, which the path
    // would take for a folder.
    for (char& ch : name)
      if (ch == '/') ch = '_';
    path_ = (fs::path(VOREL_BINARY_DIR) / ("assert_" + name + ".log")).string();
    // None of this text may show up in Contents() later: the first entry replaces the file instead
    // of appending to it.
    std::ofstream(path_) << "old run\r\n";
    AssertLog::ResetForTest(path_);
    platform::SetHeadlessBoxAnswer(platform::BoxAnswer::kCancel);
  }
  std::string Contents() {
    // Binary mode keeps \r\n as written; text mode on Windows would fold it to \n and the
    // comparisons would fail.
    std::ifstream in(path_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string path_;
};

const std::string kSep = std::string(72, '=') + "\r\n";

TEST_F(AssertLogTest, FirstEntryStartsANewLogWithOneSeparator) {
  AssertLog& log = AssertLog::Get();
  log.Handle(AssertLog::Kind::kMessage, "a.cpp", 1, "first");
  log.Handle(AssertLog::Kind::kWarning, "x", 12, "careful");
  log.Handle(AssertLog::Kind::kMessage, "a.cpp", 2, "third");
  // A message is logged as its bare text, without file and line; a warning gets a header line and
  // an indented text.
  EXPECT_EQ(Contents(), kSep + "first\r\n" + "WARNING VOII: x @ 12\r\n  careful\r\n" + "third\r\n");
  EXPECT_EQ(log.MessageCount(), 2);
  EXPECT_EQ(log.WarningCount(), 1);
}

struct FlagCase {
  int32_t flags;
  bool messageWritten, warningWritten;
  int messages, warnings;
};
// Named in test listings by what it sets, never by its raw bytes.
void PrintTo(const FlagCase& c, std::ostream* os) { *os << "flags " << c.flags; }

class AssertLogFlags : public AssertLogTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(AssertLogFlags, DropWhatTheFlagsSay) {
  const FlagCase& c = GetParam();
  AssertLog& log = AssertLog::Get();
  log.SetFlags(c.flags);
  log.Handle(AssertLog::Kind::kMessage, "m.cpp", 3, "msg");
  log.Handle(AssertLog::Kind::kWarning, "w.cpp", 4, "warn");
  const std::string text = Contents();
  EXPECT_EQ(text.find("msg") != std::string::npos, c.messageWritten);
  EXPECT_EQ(text.find("warn") != std::string::npos, c.warningWritten);
  EXPECT_EQ(log.MessageCount(), c.messages);
  EXPECT_EQ(log.WarningCount(), c.warnings);
}

// Bit 4 drops warnings, bit 8 drops messages, 12 does both, and 1 alone also drops both. A dropped
// entry isn't counted either.
INSTANTIATE_TEST_SUITE_P(Flags, AssertLogFlags,
                         ::testing::Values(FlagCase{0, true, true, 1, 1}, FlagCase{1, false, false, 0, 0},
                                           FlagCase{4, true, false, 1, 0}, FlagCase{8, false, true, 0, 1},
                                           FlagCase{12, false, false, 0, 0}),
                         [](const auto& info) { return "flags" + std::to_string(info.param.flags); });

TEST_F(AssertLogTest, UnwritableLogLosesTheEntryButCounts) {
  AssertLog::ResetForTest((fs::path(VOREL_BINARY_DIR) / "no_such_folder" / "assert.log").string());
  AssertLog& log = AssertLog::Get();
  log.Handle(AssertLog::Kind::kMessage, "a", 1, "lost");
  EXPECT_EQ(log.MessageCount(), 1);
}

std::string g_cbPrefix, g_cbText;
// Copies both strings, so they can still be checked after Handle has thrown.
void Callback(const char* prefix, const char* text) {
  g_cbPrefix = prefix;
  g_cbText = text;
}

TEST_F(AssertLogTest, FatalWithRetryLogsAndRaises) {
  platform::SetHeadlessBoxAnswer(platform::BoxAnswer::kRetry);
  AssertLog& log = AssertLog::Get();
  log.SetCallback(Callback);
  // Longer than the exception's file field, which keeps 199 characters; the caption, the callback
  // and the log get all 300.
  const std::string longFile(300, 'f');
  try {
    log.Handle(AssertLog::Kind::kFatal, longFile.c_str(), 77, "engine on fire");
    FAIL() << "no exception";
  } catch (AssertException e) {
    EXPECT_EQ(std::string(e.file), std::string(199, 'f'));
    EXPECT_EQ(e.line, 77);
    EXPECT_STREQ(e.text, "engine on fire");
  }
  EXPECT_EQ(platform::LastBoxCaption(), "FATAL VOII:   " + longFile + " @ 77\n\nRetry to Break");
  EXPECT_EQ(platform::LastBoxText(), "engine on fire");
  const std::string prefix = "FATAL VOII:   " + longFile + " @ 77\r\n";
  EXPECT_EQ(g_cbPrefix, prefix);
  EXPECT_EQ(g_cbText, "engine on fire");
  EXPECT_EQ(Contents(), kSep + prefix + "engine on fire\r\n");
  EXPECT_EQ(log.FatalCount(), 1);
}

TEST_F(AssertLogTest, FatalCancelOrWithoutBoxEndsTheProcessWithCode1) {
  // The statement runs in a child process. Its file output is visible here, its counters and flags
  // are not, so only the file is checked.
  EXPECT_EXIT(
      {
        AssertLog::Get().Handle(AssertLog::Kind::kFatal, "f.cpp", 9, "stop");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Contents().find("FATAL VOII:   f.cpp @ 9\r\nstop\r\n"), std::string::npos);
  // With Retry preset, the exit below can only come from the suppressed box.
  platform::SetHeadlessBoxAnswer(platform::BoxAnswer::kRetry);
  AssertLog::ResetForTest(path_);
  EXPECT_EXIT(
      {
        AssertLog::Get().SetFlags(AssertLog::kNoMessageBox);  // no box, so no Retry either
        AssertLog::Get().Handle(AssertLog::Kind::kFatal, "g.cpp", 10, "halt");
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Contents().find("FATAL VOII:   g.cpp @ 10\r\nhalt\r\n"), std::string::npos);
}

}  // namespace
