#include <vector>
#include "backends/headless/headless_host.h"
#include "runtime/heapmem.h"
