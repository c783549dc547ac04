// Loading a resource by name through the resource locator.
#pragma once
#include "services/resource_stream.h"
#include "services/stream_io.h"

// What the loader makes of the named resource; null for a null name or one not found.
template <typename T, typename Loader>
T* LoadNamed(const char* name, Loader load) {
  if (name == nullptr) return nullptr;
  ResourceStream in;
  if (!in.Open(name)) return nullptr;
  return load(in);
}
