// The read stream every loader opens by resource name, found through the resource locator.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/resource_locator.h"
#include "app/stream_io.h"

class ResourceStream : public StreamIO {
 public:
  ResourceStream();
  explicit ResourceStream(const char* name);
  ~ResourceStream() override;
  ResourceStream(const ResourceStream&) = delete;
  ResourceStream& operator=(const ResourceStream&) = delete;

  // 1 when the name was found (the stream is then open on it), else 0 with the stream closed.
  int Open(const char* name);
  void Close() override;
  int Read(int32_t count, void* buffer) override;
  int32_t GetPosition() override;
  int SetPosition(int32_t pos) override;
  int Write(int32_t count, const void* data) override;
  int32_t Query(int32_t what) override;
  int32_t GetSize();

  // Where the last successful Open found the name, and the file's path when it was a folder.
  FoundIn foundIn() const { return foundIn_; }
  const std::string& foundPath() const { return foundPath_; }

 private:
  int OpenFile(const std::string& hostPath);
  // Probes folder + "\" + name in each folder of the list and opens the first file that opens.
  bool SearchList(const std::vector<std::string>& folders, const std::string& name);

  std::FILE* file_ = nullptr;
  FoundIn foundIn_ = FoundIn::Nowhere;
  std::string foundPath_;
};
