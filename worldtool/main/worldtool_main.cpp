/*
 * Passes the arguments after the program name to the command table and returns its exit code.
 */
#include "worldtool/worldtool.h"

int main(int argc, char** argv) { return worldtool::RunCommand(std::vector<std::string>(argv + 1, argv + argc)); }
