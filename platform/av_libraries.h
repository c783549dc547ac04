// FFmpeg's libraries, loaded by name the first time a video is read or written, so that a run
// which plays no video maps none of them (they and what they pull in are most of a start's
// loading otherwise). The headers give each function's type; the addresses come from the loaded
// libraries, and a library or function that is missing fails the whole set.
#pragma once
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace platform {

// Every function the video player and writer call: X(library index, name), the index into
// AvLibraryNames() (0 avutil, 1 swscale, 2 avcodec, 3 avformat).
#define VOREL_AV_FUNCTIONS(X)             \
  X(0, av_log_set_level)                  \
  X(0, av_strerror)                       \
  X(0, av_malloc)                         \
  X(0, av_free)                           \
  X(0, av_freep)                          \
  X(0, av_frame_alloc)                    \
  X(0, av_frame_free)                     \
  X(0, av_frame_unref)                    \
  X(0, av_frame_move_ref)                 \
  X(0, av_frame_get_buffer)               \
  X(0, av_frame_make_writable)            \
  X(1, sws_getContext)                    \
  X(1, sws_getCachedContext)              \
  X(1, sws_freeContext)                   \
  X(1, sws_scale)                         \
  X(2, avcodec_find_decoder)              \
  X(2, avcodec_find_encoder)              \
  X(2, avcodec_alloc_context3)            \
  X(2, avcodec_free_context)              \
  X(2, avcodec_parameters_to_context)     \
  X(2, avcodec_parameters_from_context)   \
  X(2, avcodec_open2)                     \
  X(2, avcodec_send_packet)               \
  X(2, avcodec_receive_frame)             \
  X(2, avcodec_send_frame)                \
  X(2, avcodec_receive_packet)            \
  X(2, av_packet_alloc)                   \
  X(2, av_packet_free)                    \
  X(2, av_packet_unref)                   \
  X(2, av_packet_rescale_ts)              \
  X(3, avio_alloc_context)                \
  X(3, avio_context_free)                 \
  X(3, avio_flush)                        \
  X(3, avformat_alloc_context)            \
  X(3, avformat_free_context)             \
  X(3, avformat_open_input)               \
  X(3, avformat_close_input)              \
  X(3, avformat_find_stream_info)         \
  X(3, av_find_best_stream)               \
  X(3, av_read_frame)                     \
  X(3, av_guess_frame_rate)               \
  X(3, avformat_get_riff_video_tags)      \
  X(3, av_codec_get_id)                   \
  X(3, avformat_alloc_output_context2)    \
  X(3, avformat_new_stream)               \
  X(3, avformat_write_header)             \
  X(3, av_interleaved_write_frame)        \
  X(3, av_write_trailer)

struct AvLibraries {
#define VOREL_AV_MEMBER(library, name) decltype(&::name) name = nullptr;
  VOREL_AV_FUNCTIONS(VOREL_AV_MEMBER)
#undef VOREL_AV_MEMBER
};

// The file names loaded, those of the major versions the headers describe: "libavutil.so.57",
// "libswscale.so.6", "libavcodec.so.59", "libavformat.so.59" (in that order).
std::vector<std::string> AvLibraryNames();

// Loads the libraries (once; later calls answer at once) and finds every function. Null when one
// is missing, with *missing naming it: the library's file name, or "<function> in <file name>".
const AvLibraries* LoadAvLibraries(std::string* missing);

// For tests: loads from these file names from now on (empty: the usual ones), forgetting what
// was found; the libraries already loaded stay mapped.
void SetAvLibraryNamesForTesting(std::vector<std::string> names);

}  // namespace platform
