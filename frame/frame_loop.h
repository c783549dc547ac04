// Program entry, the main window's procedure and the frame tick.
#pragma once
#include <cstdint>
#include <string>

#include "services/program_state.h"
#include "platform/message.h"


// The program: single instance, command line, start-up, loop, shutdown. commandLine is what
// follows the program's name. Returns the exit code.
int WinMain(const std::string& commandLine);

bool IsAlreadyRunning();
// Upper-cases the command line and sets WindowedStart and DemoMode from it.
void ParseCommandLine(std::string commandLine);
void SetCurrentDirToProgram();
bool InitApplication();
bool CheckMemory();
int32_t MainWndProc(const platform::Message& message);
void FrameTick();

// The free memory CheckMemory asks for.
constexpr uint64_t kMinimumPageFileBytes = 80000000;
