// Nothing is cached yet, so there is nothing to purge.
#include "app/resource_cache.h"

void PurgeResourceCache() {}
