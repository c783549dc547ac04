/*
 * Passes the arguments unchanged to RunProgram, whose result becomes the process's exit code.
 */
#include "frame/program_main.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
