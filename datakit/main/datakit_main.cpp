/*
 * Hands the arguments after the program name to RunCommand, whose result becomes the exit code.
 */
#include "datakit/datakit.h"

int main(int argc, char** argv) { return datakit::RunCommand(std::vector<std::string>(argv + 1, argv + argc)); }
