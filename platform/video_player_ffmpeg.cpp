// The video player and writer over FFmpeg's libraries (libavformat, libavcodec, libswscale),
// loaded when the first video is looked at.
#include "platform/video_player.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/av_libraries.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path_resolver.h"
#include "platform/platform.h"
#include "platform/termination.h"
#include "platform/trace.h"
#include "platform/video.h"

namespace platform {
namespace {

// The libraries, or null with the reason a play or write fails.
const AvLibraries* Libraries(std::string* why) {
  std::string missing;
  const AvLibraries* av = LoadAvLibraries(&missing);
  if (av == nullptr) *why = "libraries not available (no " + missing + ")";
  return av;
}

std::string ErrorText(const AvLibraries& av, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av.av_strerror(code, text, sizeof text);
  return text;
}

std::string BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool HostPathOf(std::string_view gamePath, std::string* host) {
  return ResolvePath(gamePath, host) == PathKind::File;
}

// The libraries' byte stream over a file this program opened itself: the reader's file was checked
// to be a regular one, the writer's is a new file of its own.
class FileIo {
 public:
  explicit FileIo(const AvLibraries& av) : av_(av) {}
  ~FileIo() {
    if (io_ != nullptr) {
      av_.av_freep(&io_->buffer);
      av_.avio_context_free(&io_);
    }
    if (fd_ != kNoFile) CloseFile(fd_);
  }
  // Takes the handle; false (handle closed) when out of memory.
  bool Attach(FileHandle fd, bool writing) {
    fd_ = fd;
    constexpr int kBufferBytes = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_.av_malloc(kBufferBytes));
    if (buffer != nullptr)
      io_ = av_.avio_alloc_context(buffer, kBufferBytes, writing ? 1 : 0, this, writing ? nullptr : &ReadPacket,
                                   writing ? &WritePacket : nullptr, &Seek);
    if (io_ == nullptr) av_.av_free(buffer);
    return io_ != nullptr;
  }
  AVIOContext* Io() const { return io_; }
  // Writes what is buffered and closes the file; false when any write failed.
  bool Finish() {
    av_.avio_flush(io_);
    const bool ok = io_->error == 0 && !failed_;
    const FileHandle fd = fd_;
    fd_ = kNoFile;
    return CloseFile(fd) && ok;
  }

 private:
  static int ReadPacket(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<FileIo*>(opaque);
    const int64_t n = ReadFile(self->fd_, buf, static_cast<size_t>(size));
    if (n < 0) return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
  }
  static int WritePacket(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<FileIo*>(opaque);
    if (WriteFile(self->fd_, buf, static_cast<size_t>(size)) != size) {
      self->failed_ = true;
      return AVERROR(EIO);
    }
    return size;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FileIo*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return FileSize(self->fd_);
    if (whence == SEEK_CUR) {
      const int64_t at = TellFile(self->fd_);
      if (at < 0) return -1;
      offset += at;
    } else if (whence == SEEK_END) {
      const int64_t size = FileSize(self->fd_);
      if (size < 0) return -1;
      offset += size;
    } else if (whence != SEEK_SET) {
      return -1;
    }
    return offset < 0 ? -1 : SeekFile(self->fd_, offset);
  }

  const AvLibraries& av_;
  FileHandle fd_ = kNoFile;
  AVIOContext* io_ = nullptr;
  bool failed_ = false;
};

// 15-bit pixels widened to 0xffRRGGBB by repeating each channel's top bits below it (0 stays 0,
// 31 becomes 255), one source row into one output row, each pixel `Scale` times side by side.
inline uint32_t Widen555(uint32_t v) {
  const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
  return 0xff000000u | (r << 19 | (r >> 2) << 16) | (g << 11 | (g >> 2) << 8) | (b << 3 | b >> 2);
}

template <int Scale>
void Widen555Row(const uint16_t* s, int32_t width, uint32_t* d) {
  int32_t x = 0;
#if defined(__SSE2__)
  // Eight pixels a step in 16-bit lanes: blue | green << 8 and red | 0xff00, interleaved.
  const __m128i five = _mm_set1_epi16(31), opaque = _mm_set1_epi16(static_cast<short>(0xff00));
  auto widen = [](__m128i c) { return _mm_or_si128(_mm_slli_epi16(c, 3), _mm_srli_epi16(c, 2)); };
  for (; x + 8 <= width; x += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    const __m128i b = widen(_mm_and_si128(v, five));
    const __m128i g = widen(_mm_and_si128(_mm_srli_epi16(v, 5), five));
    const __m128i r = widen(_mm_and_si128(_mm_srli_epi16(v, 10), five));
    const __m128i low = _mm_or_si128(b, _mm_slli_epi16(g, 8)), high = _mm_or_si128(r, opaque);
    const __m128i p0 = _mm_unpacklo_epi16(low, high), p1 = _mm_unpackhi_epi16(low, high);
    auto* out = reinterpret_cast<__m128i*>(d + Scale * x);
    if constexpr (Scale == 1) {
      _mm_storeu_si128(out, p0);
      _mm_storeu_si128(out + 1, p1);
    } else {
      _mm_storeu_si128(out, _mm_unpacklo_epi32(p0, p0));
      _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(p0, p0));
      _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(p1, p1));
      _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(p1, p1));
    }
  }
#endif
  for (; x < width; ++x) {
    const uint32_t p = Widen555(s[x]);
    for (int k = 0; k < Scale; ++k) d[Scale * x + k] = p;
  }
}

// The container and the first video stream of one file.
class VideoFile {
 public:
  explicit VideoFile(const AvLibraries& av) : av_(av), file_(av) {}
  ~VideoFile() {
    av_.sws_freeContext(scaler_);
    av_.av_frame_free(&frame_);
    av_.av_frame_free(&next_);
    av_.av_frame_free(&shown_);
    av_.av_packet_free(&packet_);
    av_.avcodec_free_context(&decoder_);
    av_.avformat_close_input(&format_);  // leaves the file's own byte stream to file_
  }

  // Opens the container and finds its video stream; false with the reason.
  bool OpenContainer(const std::string& hostPath, std::string* why) {
    // Opened by the program, never by the library: a FIFO or device in its place is refused.
    const FileHandle fd = OpenRegularFile(hostPath, why);
    if (fd == kNoFile) return why->empty() ? Fail(why, "no such file") : false;
    if (!file_.Attach(fd, false) || (format_ = av_.avformat_alloc_context()) == nullptr)
      return Fail(why, "out of memory");
    format_->pb = file_.Io();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    int r = av_.avformat_open_input(&format_, hostPath.c_str(), nullptr, nullptr);
    if (r < 0) return Fail(why, ErrorText(av_, r));
    r = av_.avformat_find_stream_info(format_, nullptr);
    if (r < 0) return Fail(why, ErrorText(av_, r));
    stream_ = av_.av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) return Fail(why, "no video stream");
    return true;
  }

  uint32_t Handler() const { return format_->streams[stream_]->codecpar->codec_tag; }

  bool OpenDecoder(std::string* why) {
    const AVCodecParameters* par = format_->streams[stream_]->codecpar;
    const AVCodec* codec = av_.avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) return Fail(why, "no decoder for its video");
    if (par->width <= 0 || par->height <= 0 || par->width > 4096 || par->height > 4096)
      return Fail(why, "a picture size of " + std::to_string(par->width) + "x" + std::to_string(par->height));
    decoder_ = av_.avcodec_alloc_context3(codec);
    frame_ = av_.av_frame_alloc();
    next_ = av_.av_frame_alloc();
    shown_ = av_.av_frame_alloc();
    packet_ = av_.av_packet_alloc();
    if (decoder_ == nullptr || frame_ == nullptr || next_ == nullptr || shown_ == nullptr || packet_ == nullptr)
      return Fail(why, "out of memory");
    int r = av_.avcodec_parameters_to_context(decoder_, par);
    if (r >= 0) r = av_.avcodec_open2(decoder_, codec, nullptr);
    if (r < 0) return Fail(why, ErrorText(av_, r));
    const AVRational rate = av_.av_guess_frame_rate(format_, format_->streams[stream_], nullptr);
    frameMs_ = rate.num > 0 && rate.den > 0 ? 1000.0 * rate.den / rate.num : 1000.0 / 15;
    frameMs_ = std::clamp(frameMs_, 1.0, 1000.0);
    return true;
  }

  int32_t Width() const { return decoder_->width; }
  int32_t Height() const { return decoder_->height; }
  double FrameMs() const { return frameMs_; }
  const char* CodecName() const { return decoder_->codec->name; }

  // Decodes the next picture (kept, not converted) and its time (ms from the start): 1, or 0 at
  // the end, or -1 for damage (*why says).
  int Next(double* atMs, std::string* why) {
    for (;;) {
      int r = av_.avcodec_receive_frame(decoder_, frame_);
      if (r == 0) break;
      if (r == AVERROR_EOF) return 0;
      if (r != AVERROR(EAGAIN)) return Fail(why, ErrorText(av_, r)) ? 1 : -1;
      if (drained_) return 0;
      r = av_.av_read_frame(format_, packet_);
      if (r < 0) {
        // The end of the data (or of a cut-short file): what was decoded is shown.
        drained_ = true;
        av_.avcodec_send_packet(decoder_, nullptr);
        continue;
      }
      if (packet_->stream_index == stream_) {
        r = av_.avcodec_send_packet(decoder_, packet_);
        av_.av_packet_unref(packet_);
        if (r < 0 && r != AVERROR(EAGAIN)) return Fail(why, ErrorText(av_, r)) ? 1 : -1;
      } else {
        av_.av_packet_unref(packet_);
      }
    }
    if (frame_->width != decoder_->width || frame_->height != decoder_->height || frame_->format < 0) {
      av_.av_frame_unref(frame_);
      return Fail(why, "a frame of another size") ? 1 : -1;
    }
    const AVStream* st = format_->streams[stream_];
    const int64_t pts = frame_->best_effort_timestamp;
    *atMs = pts != AV_NOPTS_VALUE ? static_cast<double>(pts - (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0)) *
                                        av_q2d(st->time_base) * 1000.0
                                  : static_cast<double>(decoded_) * frameMs_;
    if (!(*atMs >= 0.0) || *atMs > 3.6e6) *atMs = static_cast<double>(decoded_) * frameMs_;
    *atMs = std::round(*atMs);  // whole milliseconds, as the clock counts
    ++decoded_;
    av_.av_frame_unref(next_);
    av_.av_frame_move_ref(next_, frame_);
    return 1;
  }

  // The picture decoded last becomes the one to show (a picture it overtakes is never converted).
  void TakeNext() {
    av_.av_frame_unref(shown_);
    av_.av_frame_move_ref(shown_, next_);
  }

  // Converts the picture to show into width x height 0xffRRGGBB pixels (its size or twice it) at
  // `out` (stride in pixels) and lets it go. False with the reason when it cannot be converted.
  bool Convert(uint32_t* out, int32_t stride, int32_t width, int32_t height, std::string* why) {
    const int32_t scale = width == 2 * shown_->width ? 2 : 1;
    // Microsoft Video 1's 15-bit pictures widen in a loop of their own: the general scaler takes
    // several times as long for the same colours.
    if (shown_->format == AV_PIX_FMT_RGB555LE && width == scale * shown_->width && height == scale * shown_->height) {
      for (int32_t y = 0; y < shown_->height; ++y) {
        const auto* s = reinterpret_cast<const uint16_t*>(shown_->data[0] + static_cast<ptrdiff_t>(y) * shown_->linesize[0]);
        uint32_t* d = out + static_cast<ptrdiff_t>(y) * scale * stride;
        if (scale == 1) {
          Widen555Row<1>(s, shown_->width, d);
        } else {
          Widen555Row<2>(s, shown_->width, d);
          std::memcpy(d + stride, d, static_cast<size_t>(width) * 4);
        }
      }
    } else {
      scaler_ = av_.sws_getCachedContext(scaler_, shown_->width, shown_->height,
                                         static_cast<AVPixelFormat>(shown_->format), width, height, AV_PIX_FMT_RGB32,
                                         SWS_POINT, nullptr, nullptr, nullptr);
      if (scaler_ == nullptr) {
        av_.av_frame_unref(shown_);
        return Fail(why, "pictures it cannot convert");
      }
      uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out), nullptr, nullptr, nullptr};
      int strides[4] = {stride * 4, 0, 0, 0};
      av_.sws_scale(scaler_, shown_->data, shown_->linesize, 0, shown_->height, planes, strides);
      // Whatever the scaler leaves in the alpha byte, the picture is opaque.
      for (int32_t y = 0; y < height; ++y)
        for (uint32_t *d = out + static_cast<ptrdiff_t>(y) * stride, *e = d + width; d < e; ++d) *d |= 0xff000000u;
    }
    av_.av_frame_unref(shown_);
    return true;
  }

 private:
  static bool Fail(std::string* why, const std::string& text) {
    *why = text;
    return false;
  }

  const AvLibraries& av_;
  FileIo file_;  // declared first among the owned: it outlives the container that reads through it
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* frame_ = nullptr;  // what the decoder gives
  AVFrame* next_ = nullptr;   // decoded, waiting for its time
  AVFrame* shown_ = nullptr;  // due, to be converted
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int stream_ = -1;
  bool drained_ = false;
  int64_t decoded_ = 0;
  double frameMs_ = 0;
};

// Keys that give a character when translated: letters, digits, space, Enter, Escape, Backspace,
// Tab, the number pad's digits and signs, and the punctuation keys.
bool YieldsCharacter(uint32_t vk) {
  return (vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A) || vk == 0x20 || vk == 0x0D || vk == 0x1B ||
         vk == 0x08 || vk == 0x09 || (vk >= 0x60 && vk <= 0x6F && vk != 0x6C) || (vk >= 0xBA && vk <= 0xC0) ||
         (vk >= 0xDB && vk <= 0xDF);
}

enum class Stop { None, Key, Click, Close };

Stop StopOf(const Message& m) {
  switch (m.kind) {
    case MessageKind::Char:
      return Stop::Key;
    case MessageKind::KeyDown:
      return YieldsCharacter(m.wparam) ? Stop::Key : Stop::None;
    case MessageKind::LeftDown:
    case MessageKind::LeftDouble:
      return Stop::Click;
    case MessageKind::SystemCommand:
      return m.wparam == kCommandClose ? Stop::Close : Stop::None;
    default:
      return Stop::None;
  }
}

bool IsEarlyStop(const Message& m) { return StopOf(m) != Stop::None; }

}  // namespace

uint32_t GetVideoHandler(std::string_view gamePath) {
  std::string host, why;
  if (!HostPathOf(gamePath, &host)) return 0;
  const AvLibraries* av = Libraries(&why);
  if (av == nullptr) return kVideoReaderMissing;
  VideoFile file(*av);
  if (!file.OpenContainer(host, &why)) return 0;
  return file.Handler();
}

bool IsVideoDecoderInstalled(uint32_t handler) {
  if (handler == 0) return false;
  std::string why;
  const AvLibraries* av = Libraries(&why);
  if (av == nullptr) return false;
  const AVCodecTag* const tags[] = {av->avformat_get_riff_video_tags(), nullptr};
  // Up to four characters, stopping at a zero byte, without regard to case.
  uint32_t upper = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t c = (handler >> (8 * i)) & 0xFF;
    if (c == 0) break;
    upper |= static_cast<uint32_t>(std::toupper(static_cast<int>(c))) << (8 * i);
  }
  for (uint32_t tag : {handler, upper}) {
    const AVCodecID id = av->av_codec_get_id(tags, tag);
    if (id != AV_CODEC_ID_NONE && av->avcodec_find_decoder(id) != nullptr) return true;
  }
  // The codes the table knows only in lower case.
  uint32_t lower = 0;
  for (int i = 0; i < 4; ++i)
    lower |= static_cast<uint32_t>(std::tolower(static_cast<int>((upper >> (8 * i)) & 0xFF))) << (8 * i);
  const AVCodecID id = av->av_codec_get_id(tags, lower);
  return id != AV_CODEC_ID_NONE && av->avcodec_find_decoder(id) != nullptr;
}

bool PlayVideo(std::string_view gamePath, int32_t flags, VideoMessageHandler others) {
  const std::string name = BaseName(gamePath);
  std::string host, why;
  const AvLibraries* av = nullptr;
  std::optional<VideoFile> opened;
  if (!HostPathOf(gamePath, &host)) {
    why = "no such file";
  } else if ((av = Libraries(&why)) != nullptr) {
    opened.emplace(*av);
    if (opened->OpenContainer(host, &why) && opened->OpenDecoder(&why)) why.clear();
  }
  if (!why.empty()) {
    std::fprintf(stderr, "video: cannot play %s: %s\n", std::string(gamePath).c_str(), why.c_str());
    return false;
  }
  VideoFile& file = *opened;
  const int32_t scale = (flags & kVideoDoubleSize) != 0 ? 2 : 1;
  const int32_t w = file.Width() * scale, h = file.Height() * scale;
  const int32_t cw = VideoWidth(), ch = VideoHeight();
  const int32_t left = cw / 2 - w / 2, top = ch / 2 - h / 2;
  const bool tracing = TraceEnabled("video");
  if (tracing)
    Trace("video %s: %dx%d %s at %.3g fps, shown %dx%d at %d,%d", name.c_str(), file.Width(), file.Height(),
          file.CodecName(), 1000.0 / file.FrameMs(), w, h, left, top);

  // A key or click made before the video began must not end it at once.
  DiscardQueuedMessages(IsEarlyStop);

  double nextAt = 0;
  int have = file.Next(&nextAt, &why);
  uint32_t start = 0;
  bool started = false;
  double lastShownEnd = 0;
  int32_t shown = 0;
  const char* reason = "ended";
  std::vector<uint32_t> clipped;  // only for a picture that does not fit the window
  for (;;) {
    // A termination signal ends the video; its close command stays for the caller's loop.
    if (IsTerminationRequested()) {
      reason = "stopped by a termination signal";
      break;
    }
    Message m;
    if (PollMessage(&m)) {
      if (m.kind == MessageKind::Quit) {
        PostQuit(static_cast<int32_t>(m.wparam));  // the caller's loop still sees it
        reason = "stopped by a quit";
        break;
      }
      const Stop stop = StopOf(m);
      if (stop != Stop::None) {
        reason = stop == Stop::Key ? "stopped by a key" : stop == Stop::Click ? "stopped by a click"
                                                                              : "stopped by closing the window";
        break;
      }
      if (others != nullptr) others(m);
      continue;
    }
    // One tick: show the newest picture that is due by now; the first tick is time 0.
    if (!started) {
      start = TickCount();
      started = true;
    }
    const double now = static_cast<double>(TickCount() - start);
    bool present = false;
    while (have == 1 && nextAt <= now) {
      file.TakeNext();
      lastShownEnd = nextAt + file.FrameMs();
      present = true;
      ++shown;
      have = file.Next(&nextAt, &why);
    }
    if (present) {
      // Straight into the window's picture; through a buffer only when part of it is cut off.
      int32_t stride = 0;
      bool converted;
      if (uint32_t* area = RgbArea(left, top, w, h, &stride)) {
        converted = file.Convert(area, stride, w, h, &why);
        ShowRgbArea(left, top, w, h);
      } else {
        clipped.resize(static_cast<size_t>(w) * h);
        converted = file.Convert(clipped.data(), w, w, h, &why);
        if (converted) PresentRgb(clipped.data(), w, h, w, left, top);
      }
      if (!converted) have = -1;
      if (tracing && converted) Trace("video %s: frame %d at %u ms", name.c_str(), shown, static_cast<unsigned>(now));
    }
    if (have < 0) {
      std::fprintf(stderr, "video: %s stopped: %s\n", std::string(gamePath).c_str(), why.c_str());
      reason = "stopped by damage";
      break;
    }
    if (have == 0 && now >= lastShownEnd) break;
    const double wait = have == 1 ? nextAt - now : lastShownEnd - now;
    WaitMs(static_cast<uint32_t>(std::clamp(wait, 1.0, 10.0)));
  }
  if (tracing) Trace("video %s: %s after %d frames", name.c_str(), reason, shown);
  return true;
}

bool WriteAviVideo(const std::string& hostPath, int32_t width, int32_t height, int32_t framesPerSecond,
                   const std::vector<std::vector<uint32_t>>& frames, std::string* error) {
  auto fail = [&](const std::string& what) {
    *error = "cannot write " + hostPath + ": " + what;
    return false;
  };
  std::string missing;
  const AvLibraries* libraries = Libraries(&missing);
  if (libraries == nullptr) return fail(missing);
  const AvLibraries& av = *libraries;
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || framesPerSecond <= 0 || frames.empty())
    return fail("bad picture size, rate or no frames");
  for (const auto& f : frames)
    if (f.size() != static_cast<size_t>(width) * height) return fail("a frame of the wrong size");
  const AVCodec* codec = av.avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1);
  if (codec == nullptr) return fail("no Microsoft Video 1 encoder");
  // A new file of its own beside the target, exclusive and never through a link; renamed over a
  // regular target (only) once complete.
  std::string temp;
  const FileHandle fd = CreateNewFile(hostPath, &temp);
  auto refusal = [] {
    return LastFileError() == EEXIST ? std::string("it is not a regular file; it is left as it is")
                                     : std::string(std::strerror(LastFileError()));
  };
  if (fd == kNoFile) return fail(refusal());
  FileIo file(av);
  AVFormatContext* out = nullptr;
  if (!file.Attach(fd, true)) {
    DiscardNewFile(temp);
    return fail("out of memory");
  }
  if (av.avformat_alloc_output_context2(&out, nullptr, "avi", hostPath.c_str()) < 0 || out == nullptr) {
    DiscardNewFile(temp);
    return fail("no AVI writer");
  }
  out->pb = file.Io();
  out->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVCodecContext* enc = av.avcodec_alloc_context3(codec);
  AVStream* st = av.avformat_new_stream(out, nullptr);
  AVFrame* frame = av.av_frame_alloc();
  AVPacket* pkt = av.av_packet_alloc();
  SwsContext* sws = av.sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, AV_PIX_FMT_RGB555LE, SWS_POINT,
                                   nullptr, nullptr, nullptr);
  std::string why;
  auto cleanup = [&] {
    av.sws_freeContext(sws);
    av.av_packet_free(&pkt);
    av.av_frame_free(&frame);
    av.avcodec_free_context(&enc);
    av.avformat_free_context(out);
  };
  auto drain = [&]() -> bool {
    for (;;) {
      int r = av.avcodec_receive_packet(enc, pkt);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        why = ErrorText(av, r);
        return false;
      }
      av.av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      r = av.av_interleaved_write_frame(out, pkt);
      if (r < 0) {
        why = ErrorText(av, r);
        return false;
      }
    }
  };
  bool ok = enc != nullptr && st != nullptr && frame != nullptr && pkt != nullptr && sws != nullptr;
  if (!ok) why = "out of memory";
  if (ok) {
    enc->width = width;
    enc->height = height;
    enc->pix_fmt = AV_PIX_FMT_RGB555LE;
    enc->time_base = AVRational{1, framesPerSecond};
    enc->framerate = AVRational{framesPerSecond, 1};
    enc->gop_size = framesPerSecond;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = av.avcodec_open2(enc, codec, nullptr);
    if (r >= 0) r = av.avcodec_parameters_from_context(st->codecpar, enc);
    st->time_base = enc->time_base;
    if (r >= 0) r = av.avformat_write_header(out, nullptr);
    frame->format = AV_PIX_FMT_RGB555LE;
    frame->width = width;
    frame->height = height;
    if (r >= 0) r = av.av_frame_get_buffer(frame, 0);
    if (r < 0) {
      why = ErrorText(av, r);
      ok = false;
    }
  }
  for (size_t i = 0; ok && i < frames.size(); ++i) {
    int r = av.av_frame_make_writable(frame);
    const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(frames[i].data()), nullptr, nullptr, nullptr};
    const int srcStride[4] = {width * 4, 0, 0, 0};
    if (r >= 0) av.sws_scale(sws, src, srcStride, 0, height, frame->data, frame->linesize);
    frame->pts = static_cast<int64_t>(i);
    if (r >= 0) r = av.avcodec_send_frame(enc, frame);
    if (r < 0) {
      why = ErrorText(av, r);
      ok = false;
    }
    ok = ok && drain();
  }
  if (ok) {
    av.avcodec_send_frame(enc, nullptr);
    ok = drain();
  }
  if (ok) {
    const int r = av.av_write_trailer(out);
    if (r < 0) {
      why = ErrorText(av, r);
      ok = false;
    }
  }
  cleanup();
  if (!file.Finish() && ok) {
    why = "a write failed";
    ok = false;
  }
  if (!ok) {
    DiscardNewFile(temp);
    return fail(why);
  }
  if (!CommitNewFile(temp, hostPath)) return fail(refusal());
  return true;
}

}  // namespace platform
