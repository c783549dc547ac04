/*
 * Keeps one process-wide log object and appends its entries to a text file, opening and closing
 * the file for each entry. Messages and warnings are counted and written; a fatal error may also
 * ask the user, tells the callback, and then leaves by exception or by exit, never by returning.
 */
#include "services/assert_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "services/state_reset.h"
#include "platform/message_box.h"

namespace {

const std::string kSeparator = std::string(72, '=') + "\r\n";

std::string StartFolderLog() {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  // An empty path makes Write drop its entries.
  if (ec) return "";
  return (cwd / "assert.log").string();
}

// Built before main runs, so the folder is the one the program was started in.
AssertLog g_log;
// The test reset gives a fresh log in that same folder.
const std::string g_startLogPath = g_log.LogPath();

// The format must take a string and then an int, in that order; the result is cut at 511
// characters.
std::string Format(const char* fmt, const char* file, int32_t line) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, file ? file : "", static_cast<int>(line));
  return buf;
}

// Cuts to size - 1 characters and always terminates; strncpy fills the rest with zeros.
void CopyCut(char* dst, size_t size, const char* src) {
  std::strncpy(dst, src ? src : "", size - 1);
  dst[size - 1] = '\0';
}

}  // namespace

AssertLog::AssertLog() : path_(StartFolderLog()) {}

AssertLog& AssertLog::Get() { return g_log; }

void AssertLog::ResetForTest(const std::string& path) {
  g_log = AssertLog();
  g_log.path_ = path;
}

namespace {
[[maybe_unused]] const bool g_resetRegistered = RegisterStateReset([] { AssertLog::ResetForTest(g_startLogPath); });
}  // namespace

void AssertLog::Write(const char* prefix, const char* text) {
  if (flags_ & kNoLogging) return;
  if (!firstWriteDone_) {
    // Comes after the kNoLogging test, so a run that logs nothing leaves the previous file in
    // place.
    std::remove(path_.c_str());
    firstWriteDone_ = 1;
  }
  if (path_.empty()) return;
  // Binary mode keeps the "\r\n" endings as written on every platform.
  std::FILE* f = std::fopen(path_.c_str(), "ab");
  if (!f) return;
  if (separatorPending_) {
    std::fwrite(kSeparator.data(), 1, kSeparator.size(), f);
    separatorPending_ = 0;
  }
  if (prefix) std::fputs(prefix, f);
  std::fputs(text ? text : "", f);
  std::fputs("\r\n", f);
  std::fclose(f);
}

void AssertLog::Handle(Kind kind, const char* file, int32_t line, const char* text) {
  if (kind == Kind::kMessage) {
    // A suppressed entry isn't counted either.
    if (flags_ & (kNoLogging | kNoMessages)) return;
    ++messages_;
    Write(nullptr, text);
    return;
  }
  if (kind == Kind::kWarning) {
    if (flags_ & (kNoLogging | kNoWarnings)) return;
    ++warnings_;
    Write(Format("WARNING VOII: %s @ %d\r\n  ", file, line).c_str(), text);
    return;
  }
  // Fatal errors are counted whatever the flags; kNoLogging only silences the Write below. With
  // kNoMessageBox and no throw flag nobody is asked and the process exits.
  ++fatals_;
  bool raise = throw_ != 0;
  if (!throw_ && !(flags_ & kNoMessageBox)) {
    // Retry used to break into a debugger; we log and raise so main can restore the display.
    raise = platform::AskRetryCancel(Format("FATAL VOII:   %s @ %d\n\nRetry to Break", file, line), text ? text : "") ==
            platform::BoxAnswer::kRetry;
  }
  const std::string prefix = Format("FATAL VOII:   %s @ %d\r\n", file, line);
  if (callback_) callback_(prefix.c_str(), text ? text : "");
  // Logged before raising or exiting, since neither comes back here.
  Write(prefix.c_str(), text);
  if (raise) Raise(file, line, text);
  std::exit(1);
}

void AssertLog::Raise(const char* file, int32_t line, const char* text) {
  AssertException e;
  CopyCut(e.file, sizeof e.file, file);
  e.line = line;
  CopyCut(e.text, sizeof e.text, text);
  throw e;
}
