// Sprite animations: frames of drawing commands that place bitmaps relative to the frame's origin,
// from an "ANM:" chunk, with the bitmap files named in a "TAG:" chunk. Every count, offset, code
// and name is checked when the file is loaded; a file that does not hold together is refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class GFXBitmap;
class GFXSurface;
class StreamIO;

class AnimationSet {
 public:
  // The file's layout is in gfx/animation_file.h.
  // Command codes.
  static constexpr uint16_t kEndOfFrame = 0;
  static constexpr uint16_t kEndOfList = 1;
  static constexpr uint16_t kDrawBitmap = 2;
  static constexpr uint16_t kLastCode = 8;
  // Words of a command, code included; 0 for codes above the last.
  static int32_t CommandLength(uint16_t code);

  struct FrameRecord {
    int16_t x = 0, y = 0;
    uint16_t value3 = 0, value4 = 0;
    uint32_t firstCommand = 0;  // word index into the command list
  };
  struct Point {
    uint16_t a = 0, b = 0;
  };

  // Called with each bitmap name before it is opened; may change it.
  using NameHook = void (*)(std::string& name);

  AnimationSet() = default;
  ~AnimationSet() { Free(); }
  AnimationSet(const AnimationSet&) = delete;
  AnimationSet& operator=(const AnimationSet&) = delete;

  void Clear();
  // Reads the named resource; false (nothing kept) when it cannot be found or does not hold
  // together. Bitmaps that fail to load stay null and are not drawn.
  bool Load(const char* name);
  // The same from an open stream of `size` bytes.
  bool LoadFromStream(StreamIO& stream, int32_t size);
  void Free();

  void DrawFrame(int32_t frame, int32_t x, int32_t y, GFXSurface* surface) const;
  void DrawCommands(const FrameRecord& record, int32_t x, int32_t y, GFXSurface* surface) const;

  bool IsLoaded() const { return loaded_; }
  // Why the last load refused the file, naming the chunk and field ("" after a good load).
  const std::string& Error() const { return error_; }
  int32_t FrameCount() const { return frameCount_; }
  int32_t BitmapCount() const { return static_cast<int32_t>(bitmaps_.size()); }
  const GFXBitmap* Bitmap(int32_t index) const;
  const std::vector<uint16_t>& Commands() const { return commands_; }
  const std::vector<FrameRecord>& Frames() const { return records_; }
  uint16_t Value1() const { return value1_; }
  uint16_t Value2() const { return value2_; }

  NameHook nameHook = nullptr;

 private:
  bool ReadAnimation(StreamIO& s, int32_t size);
  bool ReadTags(StreamIO& s, int32_t size, std::vector<uint16_t>* ids, std::vector<std::string>* names);
  void LoadBitmaps(const std::vector<std::string>& names);
  bool CheckedCommands();
  bool Refuse(const std::string& why);

  bool loaded_ = false;
  std::vector<GFXBitmap*> bitmaps_;  // owned
  std::vector<uint16_t> frameIndex_;
  std::vector<FrameRecord> records_;
  std::vector<Point> points_;
  std::vector<uint16_t> commands_;
  int32_t frameCount_ = 0;
  uint16_t value1_ = 0, value2_ = 0;
  std::string error_;
};

// The position just after the first place from 0 on where the tag's bytes stand, or -1; the
// stream's position is kept. Tags of 128 characters or more are refused (-1).
int32_t FindStreamTag(StreamIO& stream, const char* tag, int32_t streamSize);
// Reads bytes up to and including a zero byte, at most `maximum`; the buffer's last byte is
// always zero. False when the stream ends first.
bool ReadStreamString(StreamIO& stream, char* buffer, int32_t maximum);
