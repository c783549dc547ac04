// Moving pictures in the main window: AVI files (or any container FFmpeg's libraries open) played
// to their end or until the user stops them, in step with the clock (the headless clock too).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message.h"

namespace platform {

// Play flags: the video at its own size, or at twice its width and height; centred either way.
constexpr int32_t kVideoNaturalSize = 0;
constexpr int32_t kVideoDoubleSize = 8;

// FFmpeg's libraries are loaded by name the first time a video file that exists is looked at,
// played or written; without them a play fails with "libraries not available (no <library>)".

// GetVideoHandler's answer when the libraries that read videos cannot be loaded.
constexpr uint32_t kVideoReaderMissing = 0xffffffffu;

// The four-character code of the file's video decoder as its stream names it (first character in
// the low byte): 0 when the file is missing, no container opens on it, it holds no video stream or
// the stream names no decoder; kVideoReaderMissing when the file is there but the libraries are not.
uint32_t GetVideoHandler(std::string_view gamePath);
// True when a decoder for that code is installed (the code compared without regard to case).
bool IsVideoDecoderInstalled(uint32_t handler);

// Messages that reach neither the video's end nor its stop go here (may be null).
using VideoMessageHandler = void (*)(const Message&);

// Plays the video centred in the picture. A character key, a left click or closing the window
// stops it; a quit ends it and stays queued for the caller. Keys and clicks queued before it
// starts are dropped. True when playback started; a file that cannot be played gives false and
// one line on stderr.
bool PlayVideo(std::string_view gamePath, int32_t flags, VideoMessageHandler others);

// Writes frames of 0xffRRGGBB pixels (width x height each, width and height even) as an AVI with
// Microsoft Video 1 pictures at the given frame rate. False with one line in *error.
bool WriteAviVideo(const std::string& hostPath, int32_t width, int32_t height, int32_t framesPerSecond,
                   const std::vector<std::vector<uint32_t>>& frames, std::string* error);

}  // namespace platform
