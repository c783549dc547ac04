// Volume entry reads and LZH decoding in bytes per second, beside memcpy of the same bytes, the
// LHA library's decoder of the same coding on the same coded bytes, and zlib's inflate of the
// same text.
#include <benchmark/benchmark.h>
#include <lha_decoder.h>
#include <zlib.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "services/lzh_stream.h"
#include "services/stream_io.h"
#include "services/volume_stream.h"
#include "datakit/volume_tool.h"
#include "ratio_report.h"

namespace {

constexpr size_t kBytes = 4 << 20;

// Text-like data with runs: what shapes and tables compress like.
const std::vector<uint8_t>& Sample() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b;
    std::mt19937 g(42);
    const char* words[] = {"Camel ", "Fokker ", "Albatros ", "SPAD ", "Nieuport ", "\r\n"};
    while (b.size() < kBytes) {
      if (g() % 5 == 0) {
        b.insert(b.end(), g() % 64, static_cast<uint8_t>(g()));
      } else if (g() % 7 == 0) {
        for (int i = 0; i < 32; ++i) b.push_back(static_cast<uint8_t>(g()));
      } else {
        const char* w = words[g() % 6];
        b.insert(b.end(), w, w + std::strlen(w));
      }
    }
    b.resize(kBytes);
    return b;
  }();
  return bytes;
}

const std::vector<uint8_t>& Coded() {
  static const std::vector<uint8_t> coded = [] {
    BufferWStream c;
    LZHWStream w(&c);
    w.Write(static_cast<int32_t>(Sample().size()), Sample().data());
    w.Flush();
    return c.bytes;
  }();
  return coded;
}

// One volume holding the sample with each storage code.
const std::string& VolumePath() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "bench_archive.vol").string();
    std::vector<datakit::VolumeItem> items = {{"", 0, Sample()}, {"", 1, Sample()}, {"", 3, Sample()}};
    VolumeRWStream v;
    v.Create(p, 3, 0);
    for (const auto& it : items) {
      v.AddEntryById(it.id, static_cast<VolumeStorage>(it.id), static_cast<int32_t>(it.bytes.size()));
      v.Write(static_cast<int32_t>(it.bytes.size()), it.bytes.data());
      v.Close();
    }
    v.CloseVolume();
    return p;
  }();
  return path;
}

void BM_Memcpy(benchmark::State& state) {
  Sample();
  std::vector<uint8_t> out(kBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), Sample().data(), kBytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy);

void BM_LzhDecodeFromMemory(benchmark::State& state) {
  Coded();
  std::vector<uint8_t> out(kBytes);
  MemRWStream status(0, nullptr);
  LZHRStream r;
  for (auto _ : state) {
    status.Attach(0, out.data());
    r.Attach(&status, Coded().data(), Coded().size());
    r.Read(static_cast<int32_t>(kBytes), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  if (out != Sample()) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  state.counters["ratio"] = static_cast<double>(Coded().size()) / kBytes;
}
BENCHMARK(BM_LzhDecodeFromMemory)->Unit(benchmark::kMillisecond);

struct LhaSource {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

size_t FeedLha(void* buf, size_t len, void* data) {
  auto* s = static_cast<LhaSource*>(data);
  const size_t n = std::min(len, s->bytes->size() - s->at);
  std::memcpy(buf, s->bytes->data() + s->at, n);
  s->at += n;
  return n;
}

// The LHA library's -lh1- decoder (the same LZHUF coding) on our coded bytes.
void BM_LhaDecodeFromMemory(benchmark::State& state) {
  Coded();
  std::vector<uint8_t> out(kBytes);
  char name[] = "-lh1-";
  LHADecoderType* type = lha_decoder_for_name(name);
  if (type == nullptr) {
    state.SkipWithError("the LHA library has no -lh1- decoder");
    return;
  }
  for (auto _ : state) {
    LhaSource src{&Coded()};
    LHADecoder* d = lha_decoder_new(type, FeedLha, &src, kBytes);
    size_t got = 0;
    while (got < kBytes) {
      const size_t n = lha_decoder_read(d, out.data() + got, kBytes - got);
      if (n == 0) break;
      got += n;
    }
    lha_decoder_free(d);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != Sample()) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_LhaDecodeFromMemory)->Unit(benchmark::kMillisecond);

// zlib's inflate of the same text deflated at its default level: what a developer would use today.
void BM_ZlibInflate(benchmark::State& state) {
  std::vector<uint8_t> deflated(compressBound(kBytes));
  uLongf size = deflated.size();
  if (compress2(deflated.data(), &size, Sample().data(), kBytes, Z_DEFAULT_COMPRESSION) != Z_OK) {
    state.SkipWithError("deflate failed");
    return;
  }
  std::vector<uint8_t> out(kBytes);
  for (auto _ : state) {
    uLongf got = kBytes;
    uncompress(out.data(), &got, deflated.data(), size);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != Sample()) state.SkipWithError("inflated bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  state.counters["ratio"] = static_cast<double>(size) / kBytes;
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Opening an entry and reading it whole; arg = storage code.
void BM_VolumeEntryRead(benchmark::State& state) {
  VolumeRStream v;
  if (!v.OpenVolume(VolumePath())) {
    state.SkipWithError("cannot open volume");
    return;
  }
  const uint32_t id = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> out(kBytes);
  for (auto _ : state) {
    v.OpenEntryById(id);
    v.Read(static_cast<int32_t>(kBytes), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  if (out != Sample()) state.SkipWithError("entry bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_VolumeEntryRead)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// A stored entry used in place through the mapping.
void BM_VolumeEntryInPlace(benchmark::State& state) {
  VolumeRStream v;
  v.OpenVolume(VolumePath());
  std::vector<uint8_t> out(kBytes);
  for (auto _ : state) {
    const uint8_t* p = v.GetEntryDataById(0);
    std::memcpy(out.data(), p, kBytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_VolumeEntryInPlace);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"BM_LzhDecodeFromMemory", "BM_LhaDecodeFromMemory"},
                               {"BM_LzhDecodeFromMemory", "BM_ZlibInflate"}});
}
