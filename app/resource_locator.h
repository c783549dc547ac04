// The installation's folders and language, as the resource locator reports them.
#pragma once
#include <cstdint>
#include <string>

// The work and CD folders, each ending with a backslash (".\" until the locator reads the settings).
const std::string& GetWorkDir();
const std::string& GetCdDir();
// The primary language id of the installation (0 until the locator reads the settings).
uint16_t GetLanguageId();
