// Texture set (".txs": the pixels of every page with the name and rectangle of every texture)
// and texture list (".txl": names and rectangles only, the textures loaded again from their own
// bitmap files) files. Loading adds the pages at the head of the page list and the names to the
// name table, with no references, so later AcquireTexture calls find them without loading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TextureFileKind { Set, List };

constexpr int32_t kMaxTextureFilePages = 100;
constexpr int32_t kMaxTextureListRecords = 3000;
// Names are stored in 16 bytes with their terminator.
constexpr size_t kMaxStoredTextureName = 15;

// One texture of a file; the rectangle in page pixels.
struct TextureRecord {
  std::string name;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t page = 0;  // 0 the first page of the file
};

struct TextureFile {
  int32_t pageCount = 0;
  std::vector<uint8_t> pixels;  // a set's pages, 65536 bytes each
  std::vector<TextureRecord> records;
};

// The file's bytes; false (nothing usable) unless the chunk has the kind's tag and is whole and
// sound: its size agrees with its counts, at most 100 pages (and 3000 records in a list), every
// name terminated, 1-15 characters and unique, every rectangle inside the page it names.
// `error`, when given, names the field refused.
bool ParseTextureFile(const uint8_t* data, size_t size, TextureFileKind kind, TextureFile* out,
                      std::string* error = nullptr);
// False, with the reason, when a name cannot be stored or a count is out of range.
bool BuildTextureFile(const TextureFile& file, TextureFileKind kind, std::vector<uint8_t>* out,
                      std::string* error = nullptr);

// The current pages (their pixels for a set) and their textures, page by page from the list
// head and in each page's entry order.
void CaptureTextureFile(TextureFileKind kind, TextureFile* out);
// The same written to a file; false when nothing was written (a name longer than 15
// characters, or the file cannot be written). A name without "." gets ".txs" or ".txl".
bool SaveTextureSet(const char* name);
bool SaveTextureList(const char* name);
// Found through the search folder; false when the file is missing or refused (nothing is added
// then). A listed texture whose bitmap is missing or no longer matches its rectangle is left out.
bool LoadTextureSet(const char* name);
bool LoadTextureList(const char* name);

// "%08X.*": the value as eight upper-case hex digits, a dot and an asterisk (11 bytes with the NUL).
char* FormatIdPattern(uint32_t value, char* output);
