// Nothing is cached yet, so there is nothing to purge.
#include "app/core/resource_cache.h"

void PurgeResourceCache() {}
