#include "platform/memory.h"

#include <malloc.h>

namespace trovalen::platform {

void return_free_memory() {
  // Every arena, not only the top of the main heap: the loads ran on the blocking pool's threads.
  (void)malloc_trim(0);
}

}  // namespace trovalen::platform
