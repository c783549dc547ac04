/*
 * Checks the three file streams: a cached reader, a writer that replaces its target on close, and
 * a read-write stream that changes the file in place. Calls return 1 or 0, and the status tells
 * why one failed: end of data is cleared by a seek, an unsupported operation only by closing and
 * opening again. The tests compare what a stream reports with the bytes on disk, which they read
 * and write through the standard library instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/file_stream.h"

namespace fs = std::filesystem;

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test has a folder named after it, so tests don't meet each other's files. It is emptied
    // at the start rather than at the end, which leaves the results of the last run on disk.
    dir_ = fs::path(VOREL_BINARY_DIR) / "file_stream_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string Path(const std::string& n) const { return (dir_ / n).string(); }
  void Save(const std::string& n, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a test opens it.
    std::ofstream(Path(n), std::ios::binary) << text;
  }
  std::string Load(const std::string& n) {
    std::ifstream in(Path(n), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
};

TEST_F(FileStreamTest, ReaderReportsEndOfDataAndRecoversBySeeking) {
  Save("five.bin", "12345");
  FileRStream r;
  ASSERT_EQ(r.Open(Path("five.bin")), 1);
  EXPECT_EQ(r.Query(StreamQuery::Kind), 2);
  EXPECT_EQ(r.GetSize(), 5);
  char buf[10] = {};
  // Reading nothing succeeds, and the next read still starts at offset 0.
  EXPECT_EQ(r.Read(0, buf), 1);
  EXPECT_EQ(r.Read(10, buf), 0);
  EXPECT_EQ(r.GetStatus(), StreamStatus::EndOfData);
  EXPECT_EQ(r.Read(1, buf), 0);  // sticky until a seek
  EXPECT_EQ(r.SetPosition(0), 1);
  EXPECT_EQ(r.GetStatus(), StreamStatus::Ok);
  EXPECT_EQ(r.Read(5, buf), 1);
  EXPECT_EQ(std::string(buf, 5), "12345");
}

TEST_F(FileStreamTest, ReaderCacheServesSmallReadsAndSeeksInsideIt) {
  std::string data;
  // The letters repeat every 26 bytes and 2048 is not a multiple of 26, so data taken from the
  // wrong 2048-byte block would not compare equal.
  for (int i = 0; i < 5000; ++i) data += static_cast<char>('a' + i % 26);
  Save("big.bin", data);
  FileRStream r;
  ASSERT_EQ(r.Open(Path("big.bin")), 1);
  std::string got;
  char c;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(r.Read(1, &c), 1);
    got += c;
  }
  EXPECT_EQ(got, data.substr(0, 3000));
  EXPECT_EQ(r.GetPosition(), 3000);
  // Inside the cached range [2048, 4095]: only the cached position moves.
  ASSERT_EQ(r.SetPosition(2100), 1);
  EXPECT_EQ(r.GetPosition(), 2100);
  std::vector<char> big(4000);
  // The cache holds 4096 - 2100 = 1996 of these bytes and the file supplies the other 504, which
  // puts the position at 4600.
  ASSERT_EQ(r.Read(2500, big.data()), 1);  // rest of the cache, then straight from the file
  EXPECT_EQ(std::string(big.begin(), big.begin() + 2500), data.substr(2100, 2500));
  EXPECT_EQ(r.GetPosition(), 4600);
  // Offset 10 is outside the cached range, so this seek can't be met by moving within the cache.
  ASSERT_EQ(r.SetPosition(10), 1);
  ASSERT_EQ(r.Read(4000, big.data()), 1);
  EXPECT_EQ(std::string(big.begin(), big.begin() + 4000), data.substr(10, 4000));
}

TEST_F(FileStreamTest, UnsupportedOperationsStickUntilReopened) {
  Save("a.bin", "abc");
  FileRStream r;
  ASSERT_EQ(r.Open(Path("a.bin")), 1);
  EXPECT_EQ(r.Write(1, "x"), 0);
  EXPECT_EQ(r.GetStatus(), StreamStatus::Unsupported);
  char c;
  EXPECT_EQ(r.Read(1, &c), 0);
  // Unlike end of data, this status is not cleared by a seek, and the seek itself fails.
  EXPECT_EQ(r.SetPosition(0), 0);
  r.Close();
  EXPECT_EQ(r.GetStatus(), StreamStatus::Closed);
  ASSERT_EQ(r.Open(Path("a.bin")), 1);
  EXPECT_EQ(r.Read(1, &c), 1);

  FileWStream w;
  ASSERT_EQ(w.Open(Path("b.bin")), 1);
  EXPECT_EQ(w.Read(1, &c), 0);
  EXPECT_EQ(w.GetStatus(), StreamStatus::Unsupported);
}

TEST_F(FileStreamTest, MissingFilesAndFoldersGiveIoError) {
  FileRStream r;
  EXPECT_EQ(r.Open(Path("none.bin")), 0);
  EXPECT_EQ(r.GetStatus(), StreamStatus::IoError);
  FileWStream w;
  EXPECT_EQ(w.Open(Path("no_folder/x.bin")), 0);
  EXPECT_EQ(w.GetStatus(), StreamStatus::IoError);
  // A stream made from no file must not report Ok; which other status it gives is left open.
  FileRStream bad(platform::kNoFile);
  EXPECT_NE(bad.GetStatus(), StreamStatus::Ok);
}

TEST_F(FileStreamTest, WriterReplacesTheWholeFile) {
  Save("old.bin", std::string(100, 'o'));
  {
    FileWStream w(Path("old.bin"));
    ASSERT_EQ(w.GetStatus(), StreamStatus::Ok);
    EXPECT_EQ(w.Query(StreamQuery::Kind), 3);
    EXPECT_EQ(w.Write(0, nullptr), 1);
    ASSERT_EQ(w.Write(10, "0123456789"), 1);
    // lastCount is the number of bytes the last call moved.
    EXPECT_EQ(w.lastCount, 10);
    EXPECT_EQ(w.GetPosition(), 10);
    EXPECT_EQ(Load("old.bin"), std::string(100, 'o'));  // untouched until the close
  }
  EXPECT_EQ(Load("old.bin"), "0123456789");
  // No file with the .new suffix may stay beside the target after a successful close.
  EXPECT_FALSE(fs::exists(Path("old.bin.new")));
}

TEST_F(FileStreamTest, FailedWriterKeepsTheOldFile) {
  Save("keep.bin", "precious");
  FileWStream w(Path("keep.bin"));
  ASSERT_EQ(w.Write(3, "new"), 1);
  char c;
  // An unsupported call spoils the stream, so Close drops the three bytes already written instead
  // of putting them in place of the old file.
  w.Read(1, &c);  // the stream is now unusable
  w.Close();
  EXPECT_EQ(Load("keep.bin"), "precious");
  EXPECT_FALSE(fs::exists(Path("keep.bin.new")));
}

// While the writer runs, the target is the whole old file; after Close, the whole new one.
TEST_F(FileStreamTest, AFileBeingWrittenReadsAsTheOldOneUntilItIsClosed) {
  const std::string before(4000, 'o');
  Save("keep.bin", before);
  FileWStream w(Path("keep.bin"));
  const std::string part(2000, 'n');
  ASSERT_EQ(w.Write(2000, part.data()), 1);
  // Even a flush, which succeeds, must not let the new bytes show in the target.
  ASSERT_EQ(w.Flush(), 1);
  EXPECT_EQ(Load("keep.bin"), before);
  ASSERT_EQ(w.Write(2000, part.data()), 1);
  ASSERT_EQ(w.Write(2000, part.data()), 1);
  EXPECT_EQ(Load("keep.bin"), before);
  w.Close();
  EXPECT_EQ(Load("keep.bin"), std::string(6000, 'n'));
}

TEST_F(FileStreamTest, ReadWriteStreamUpdatesInPlace) {
  Save("rw.bin", "abcdefghij");
  FileRWStream s(Path("rw.bin"));
  ASSERT_EQ(s.GetStatus(), StreamStatus::Ok);
  EXPECT_EQ(s.Query(StreamQuery::Kind), 1);
  ASSERT_EQ(s.SetPosition(2), 1);
  // Overwrites "cd" and leaves the position at 4, so the read that follows needs no seek and
  // starts at "e".
  ASSERT_EQ(s.Write(2, "XY"), 1);
  char buf[20];
  ASSERT_EQ(s.Read(3, buf), 1);
  EXPECT_EQ(std::string(buf, 3), "efg");
  // Three bytes, "hij", are left. The read of 10 fails but still reports in lastCount how many it
  // got.
  EXPECT_EQ(s.Read(10, buf), 0);
  EXPECT_EQ(s.GetStatus(), StreamStatus::EndOfData);
  EXPECT_EQ(s.lastCount, 3);
  // The stream is closed before the file is read back, so bytes it may still hold are on disk by
  // then.
  s.Close();
  EXPECT_EQ(Load("rw.bin"), "abXYefghij");

  // Opening a missing file for reading and writing creates it, where the plain reader gives
  // IoError.
  FileRWStream fresh(Path("created.bin"));
  EXPECT_EQ(fresh.GetStatus(), StreamStatus::Ok);
  EXPECT_TRUE(fs::exists(Path("created.bin")));
}

TEST_F(FileStreamTest, AttachedHandlesAreNotClosed) {
  Save("h.bin", "handle");
  platform::FileHandle h = platform::OpenFile(Path("h.bin"), platform::FileOpen::ReadExisting);
  ASSERT_NE(h, platform::kNoFile);
  {
    FileRStream r(h);
    char buf[6];
    ASSERT_EQ(r.Read(6, buf), 1);
  }
  // A seek returns the new position, 0, which it could not do on a closed handle.
  EXPECT_EQ(platform::SeekFile(h, 0), 0);  // still open
  EXPECT_TRUE(platform::CloseFile(h));
}

}  // namespace
