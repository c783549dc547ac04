#include <iostream>

#include "huefit/huefit.h"

// The result is the exit status; the platform reports its low byte (-1 as 255).
int main(int argc, char** argv) {
  return static_cast<int>(RunHuefit(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr));
}
