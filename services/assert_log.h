// The assertion log: messages, warnings and fatal errors appended to "assert.log" in the folder
// that was current when the program started.
#pragma once
#include <cstdint>
#include <string>

// Thrown for a fatal error when raising is asked for; main catches it and restores the display.
struct AssertException {
  char file[200];
  int32_t line;
  char text[200];
};
static_assert(sizeof(AssertException) == 404);

class AssertLog {
 public:
  enum class Kind : int32_t { kMessage = 1, kWarning = 2, kFatal = 3 };
  // Bits of the flags.
  static constexpr int32_t kNoLogging = 1, kNoMessageBox = 2, kNoWarnings = 4, kNoMessages = 8;
  using Callback = void (*)(const char* prefix, const char* text);

  AssertLog();

  void SetFlags(int32_t flags) { flags_ = flags; }
  void SetCallback(Callback cb) { callback_ = cb; }
  // Appends one entry (prefix, text, line break); the first write of a run starts a new file.
  void Write(const char* prefix, const char* text);
  // A message, a warning, or a fatal error: logged and then either raises AssertException (Retry
  // in the message box, or the throw flag) or ends the process with code 1.
  void Handle(Kind kind, const char* file, int32_t line, const char* text);

  int32_t MessageCount() const { return messages_; }
  int32_t WarningCount() const { return warnings_; }
  int32_t FatalCount() const { return fatals_; }
  const std::string& LogPath() const { return path_; }

  static AssertLog& Get();
  // A fresh log writing to `path` (the first write deletes it again).
  static void ResetForTest(const std::string& path);

 private:
  [[noreturn]] void Raise(const char* file, int32_t line, const char* text);

  Callback callback_ = nullptr;
  int32_t flags_ = 0;
  int32_t separatorPending_ = 1;
  std::string path_;
  int32_t messages_ = 0, warnings_ = 0, fatals_ = 0;
  int32_t throw_ = 0;  // raise in place of ending the process; nothing sets it
  int32_t firstWriteDone_ = 0;
};
