#include "scene3d/scene3d.h"

int main(int argc, char** argv) { return scene3d::RunCommand(std::vector<std::string>(argv + 1, argv + argc)); }
