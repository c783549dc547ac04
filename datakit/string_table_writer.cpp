/*
 * Compiles text lists of numbered strings into binary table files, and holds the file writers that
 * other build steps call as well. CompileStringTable reads the source, ParseStringSource turns it
 * into entries line by line with ParseId and Unescape, BuildStringTable packs them, and
 * WriteFileBytes puts the result in place. The output is touched only after parsing and packing
 * have both succeeded, so a faulty source leaves an existing table as it was. A parse failure
 * gains its line number first and the source path afterwards.
 */
#include "datakit/string_table_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "services/record_layout.h"
#include "services/string_table.h"
#include "platform/path_resolver.h"
#include "datakit/datakit.h"
#include "platform/replace_file.h"

namespace datakit {
namespace {

constexpr size_t kTextLength = StringTable::kTextLength;

// Takes the whole of s or fails: trailing characters, a sign or a value beyond 32 bits all give
// false. 0x1F is 31, a bare 0x stays decimal and fails at the x, and a leading zero does not mean
// octal, so 010 is 10.
bool ParseId(std::string_view s, uint32_t* id) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *id, base);
  return ec == std::errc() && end == s.data() + s.size();
}

bool Unescape(std::string_view s, std::string* out, std::string* problem) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      *out += s[i];
      continue;
    }
    // Stepping past the backslash consumes the escaped character as well, so two backslashes and
    // an n give a backslash and an n, not a newline.
    if (++i == s.size()) return *problem = "a backslash ends the text", false;
    switch (s[i]) {
      case 'n': *out += '\n'; break;
      case 't': *out += '\t'; break;
      case '\\': *out += '\\'; break;
      default: return *problem = std::string("unknown escape \\") + s[i], false;
    }
  }
  return true;
}

}  // namespace

bool ParseStringSource(std::string_view source, std::vector<StringEntry>* entries, std::string* error) {
  entries->clear();
  std::set<uint32_t> seen;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < source.size()) {
    size_t nl = source.find('\n', pos);
    std::string_view line = source.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? source.size() : nl + 1;
    // Blank and comment lines count too, so the number in a message matches the line in an editor.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& problem) {
      *error = std::to_string(lineNo) + ": " + problem;
      return false;
    };
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return fail("expected id<TAB>text");
    StringEntry e;
    if (!ParseId(line.substr(0, tab), &e.id)) return fail("bad id \"" + std::string(line.substr(0, tab)) + "\"");
    std::string problem;
    if (!Unescape(line.substr(tab + 1), &e.text, &problem)) return fail(problem);
    // Measured after unescaping, so \n takes up one character, not two.
    if (e.text.size() >= kTextLength) return fail("text longer than 159 characters");
    if (e.text.find('\0') != std::string::npos) return fail("text holds a NUL");
    // Ids are compared as numbers: 16 and 0x10 in one source clash.
    if (!seen.insert(e.id).second) return fail("id " + std::to_string(e.id) + " given twice");
    entries->push_back(std::move(e));
  }
  if (entries->size() > 32767) return *error = "more than 32767 strings", false;
  return true;
}

bool WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::string why;
  if (!platform::ReplaceFile(path.string(), bytes.data(), bytes.size(), &why)) return *error = why, false;
  return true;
}

bool PlayerFileExists(const std::filesystem::path& path) {
  std::string host;
  // Whatever is found under that name counts, not only an ordinary file.
  return platform::ResolvePath(path.string(), &host) != platform::PathKind::Missing;
}

bool WritePlayerFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
  // The player's own, in whatever case it is spelled (the game finds it so): kept as it is.
  if (PlayerFileExists(path)) return true;
  return WriteFileBytes(path, bytes, error);
}

bool CompileStringTable(const std::filesystem::path& source, const std::filesystem::path& out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadInputFile(source.string(), &bytes, error)) return false;
  const std::string text(bytes.begin(), bytes.end());
  std::vector<StringEntry> entries;
  std::string problem;
  if (!ParseStringSource(text, &entries, &problem)) return *error = source.string() + ":" + problem, false;
  std::vector<uint8_t> table;
  if (!BuildStringTable(entries, &table, &problem)) return *error = source.string() + ": " + problem, false;
  return WriteFileBytes(out, table, error);
}

// The sources stay in the source tree; the build names its place (a compiler cache may shorten __FILE__).
std::filesystem::path StringSourceDir() { return std::filesystem::path(VOREL_DATAKIT_DIR) / "strings"; }

namespace {

int TableCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail("usage: datakit table OUT.dat SOURCE.txt");
  std::string error;
  // The command line names the output first and the function takes the source first, hence the
  // swapped arguments.
  if (!CompileStringTable(args[1], args[0], &error)) return Fail(error);
  return 0;
}
DATAKIT_COMMAND("table", "table OUT.dat SOURCE.txt  compile a string table from \"id<TAB>text\" lines", TableCommand);

}  // namespace
}  // namespace datakit
