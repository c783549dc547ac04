// Online help: the topic of the current room, the F1 request the frame tick serves outside the
// flight, and the help file "vo2.hlp" looked for in the work folder's data, then the CD's.
#pragma once
#include <cstdint>
#include <string>

class HelpSystem {
 public:
  int32_t topic = 0;       // the current topic
  int32_t shown = 0;       // the result of the last call that opened the help file
  int32_t requested = 0;   // set by RequestHelp
  std::string path;        // of the help file, empty until located
  std::string fileName = "vo2.hlp";
  int32_t defaultTopic = 0;
  std::string windowName;  // a secondary help window, empty for the main one

  HelpSystem();
  ~HelpSystem();

  // Stores the topic and window name; rooms call it in their Enter.
  void SetContext(int32_t topic, const char* window);
  // Opens the help file at the topic (-1 keeps the current topic and window) and clears the request.
  void Show(int32_t topic, const char* window);
  // True while the help window is open. The viewer's closing is observed, so this turns false
  // (and shown drops to 0) once the user closes help.
  bool IsShown();

  static HelpSystem& Get();
  // A fresh help object that will locate the file again.
  static void ResetForTest();
};

// The handler of the help command (F1).
void RequestHelp();
