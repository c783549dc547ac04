// The read stream every loader opens by resource name, found through the resource locator.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/file_stream.h"
#include "services/resource_locator.h"

class VolumeRStream;

class ResourceStream : public FileRStream {
 public:
  ResourceStream();
  explicit ResourceStream(const char* name);
  ~ResourceStream() override;
  ResourceStream(const ResourceStream&) = delete;
  ResourceStream& operator=(const ResourceStream&) = delete;

  // 1 when the name was found (the stream is then open on it), else 0 with the stream closed.
  int Open(const char* name);
  // Closes the bound volume's entry, or the file.
  void Close() override;
  int Read(int32_t count, void* buffer) override;
  int32_t GetPosition() override;
  int SetPosition(int32_t pos) override;
  int Write(int32_t count, const void* data) override;
  int32_t GetSize();

  // Where the last successful Open found the name: the folder file's path, or the volume slot.
  FoundIn foundIn() const { return foundIn_; }
  const std::string& foundPath() const { return foundPath_; }
  int foundSlot() const { return foundSlot_; }

 private:
  // Probes folder + "\" + name in each folder of the list and opens the first file that opens.
  bool SearchList(const std::vector<std::string>& folders, const std::string& name);

  VolumeRStream* volume_ = nullptr;
  int32_t entrySize_ = 0;
  FoundIn foundIn_ = FoundIn::Nowhere;
  std::string foundPath_;
  int foundSlot_ = -1;
};
