// The start and shutdown slots live with the services, where every subsystem can fill its own.
#pragma once
#include "app/core/startup_services.h"
