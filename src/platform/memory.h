// The program's memory as the operating system counts it.
#pragma once

namespace trovalen::platform {

// Hands back to the system the pages the allocator keeps free after big reads (the start-up's
// loads free their file texts and parse buffers on several threads, whose free pages would
// otherwise stay counted to the program). Takes some milliseconds: off the start-up's path.
void return_free_memory();

}  // namespace trovalen::platform
