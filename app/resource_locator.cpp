// Least locator: the defaults the settings give when they hold nothing. The full locator
// (settings values, folder lists, volume slots) replaces these bodies.
#include "app/resource_locator.h"

const std::string& GetWorkDir() {
  static const std::string dir = ".\\";
  return dir;
}

const std::string& GetCdDir() {
  static const std::string dir = ".\\";
  return dir;
}

uint16_t GetLanguageId() { return 0; }
