#include "fmlab/fmlab.h"

int main(int argc, char** argv) { return fmlab::RunCommand(std::vector<std::string>(argv + 1, argv + argc)); }
