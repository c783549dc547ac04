// Volume entry reads and LZH decoding in bytes per second, beside memcpy of the same bytes, the
// LHA library's decoder of the same coding on the same coded bytes (at five entry sizes), and
// zlib's inflate of the same text.
#include <benchmark/benchmark.h>
#include <lha_decoder.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "services/lzh_stream.h"
#include "services/stream_io.h"
#include "services/volume_stream.h"
#include "datakit/volume_tool.h"
#include "ratio_report.h"

namespace {

// The sizes of entry decoded: the small ones the game stores (texts, tables, small shapes) and
// one large one.
constexpr size_t kSizes[] = {1 << 10, 4 << 10, 16 << 10, 64 << 10, 3 << 20};
constexpr size_t kBytes = 3 << 20;  // the volume entries and the peers without a size

// Period prose, as the game's briefings, letters and help read: sentences drawn in a seeded
// order, now and then with a number in them.
std::vector<uint8_t> Prose(size_t size) {
  static const char* const kSentences[] = {
      "The squadron left the aerodrome at first light, six machines in two flights of three. ",
      "A thin mist lay over the river, and the lines showed only as a brown scar beyond it. ",
      "Captain Harland led the patrol east towards the wood, climbing steadily into the sun. ",
      "At eleven thousand feet the cold bit through every glove and scarf we owned. ",
      "Anti-aircraft fire burst black and harmless far below, the gunners misjudging our height. ",
      "Five enemy scouts were seen over the railway junction, painted red and yellow. ",
      "The leader rocked his wings, and we turned together to take them with the sun behind us. ",
      "My guns jammed after the first burst; I cleared the stoppage with the mallet and went on. ",
      "One of them fell away in a spin and was not seen to recover before the cloud hid him. ",
      "Lieutenant Osborne was last seen diving on a two-seater near the canal. ",
      "We landed at half past nine with three machines holed and one engine running rough. ",
      "The fitters worked through the afternoon on new valves and a fresh propeller. ",
      "Orders came at dusk: a line patrol at dawn, and an escort for the photographic machines. ",
      "The weather report promised wind from the west, which would carry us over their side. ",
      "Dear Mother, the food is plain but good, and there is a gramophone in the mess. ",
      "Please send more socks, and the tin of tobacco from the shop in the high street. ",
      "The new pilots arrived today with twenty hours on the type and very clean boots. ",
      "Combat report: engaged an Albatros at 4,000 feet over the ridge; fired 200 rounds. ",
      "The observer reports the battery silenced and two lorries burning on the road. ",
      "Rain all day; no flying. The chess board and the piano were in constant use. ",
      "Keep your height, keep the sun behind you, and never follow a machine down alone. ",
      "The Camel turns quickly to the right on account of its engine; mind it on take-off. ",
      "Fuel for two hours and a quarter, ammunition for about a minute of firing. ",
      "The Major read the casualty list in silence, and nobody spoke at dinner. \r\n",
  };
  std::vector<uint8_t> b;
  std::mt19937 g(1917);
  while (b.size() < size) {
    const char* sentence = kSentences[g() % (sizeof kSentences / sizeof kSentences[0])];
    b.insert(b.end(), sentence, sentence + std::strlen(sentence));
    if (g() % 9 == 0) {
      const std::string n = std::to_string(g() % 20000) + " ";
      b.insert(b.end(), n.begin(), n.end());
    }
  }
  b.resize(size);
  return b;
}

struct CodedSample {
  std::vector<uint8_t> bytes, coded;
};

// The prose of one size and its LZH coding, made once.
const CodedSample& SampleOf(size_t size) {
  static std::map<size_t, CodedSample> samples;
  CodedSample& s = samples[size];
  if (s.bytes.empty()) {
    s.bytes = Prose(size);
    BufferWStream c;
    LZHWStream w(&c);
    w.Write(static_cast<int32_t>(size), s.bytes.data());
    w.Flush();
    s.coded = c.bytes;
  }
  return s;
}
const std::vector<uint8_t>& Sample() { return SampleOf(kBytes).bytes; }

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

// Our decoder on the coded bytes in memory; arg = the entry's size.
void BM_LzhDecodeFromMemory(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const CodedSample& sample = SampleOf(size);
  std::vector<uint8_t> out(size);
  MemRWStream status(0, nullptr);
  LZHRStream r;
  for (auto _ : state) {
    status.Attach(0, out.data());
    r.Attach(&status, sample.coded.data(), sample.coded.size());
    r.Read(static_cast<int32_t>(size), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  if (out != sample.bytes) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ratio"] = static_cast<double>(sample.coded.size()) / static_cast<double>(size);
}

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

// The LHA library's -lh1- decoder (the same LZHUF coding) on our coded bytes, made and freed per
// entry as ours is attached per entry.
void BM_LhaDecodeFromMemory(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const CodedSample& sample = SampleOf(size);
  std::vector<uint8_t> out(size);
  char name[] = "-lh1-";
  LHADecoderType* type = lha_decoder_for_name(name);
  if (type == nullptr) {
    state.SkipWithError("the LHA library has no -lh1- decoder");
    return;
  }
  for (auto _ : state) {
    LhaSource src{&sample.coded};
    LHADecoder* d = lha_decoder_new(type, FeedLha, &src, size);
    size_t got = 0;
    while (got < size) {
      const size_t n = lha_decoder_read(d, out.data() + got, size - got);
      if (n == 0) break;
      got += n;
    }
    lha_decoder_free(d);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != sample.bytes) state.SkipWithError("decoded bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void EntrySizes(benchmark::internal::Benchmark* b) {
  for (const size_t n : kSizes) b->Arg(static_cast<int64_t>(n));
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_LzhDecodeFromMemory)->Apply(EntrySizes);
BENCHMARK(BM_LhaDecodeFromMemory)->Apply(EntrySizes);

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
  std::vector<bench::RatioPair> pairs;
  for (const size_t n : kSizes) {
    const std::string a = "/" + std::to_string(n);
    pairs.push_back({"BM_LzhDecodeFromMemory" + a, "BM_LhaDecodeFromMemory" + a});
  }
  pairs.push_back({"BM_LzhDecodeFromMemory/" + std::to_string(kBytes), "BM_ZlibInflate"});
  std::printf("LZH entries of period prose: 1, 4, 16 and 64 KiB and 3 MiB; zlib and the volume reads on 3 MiB\n");
  return bench::RunWithRatios(argc, argv, pairs);
}
