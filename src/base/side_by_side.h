// Two pieces of work at once, the second on a thread of its own: the stop writes a big store's
// files side by side (the live board and its day are as big as each other).
#pragma once

#include <functional>

namespace trovalen {

// Runs `beside` on a thread of its own while `here` runs on the calling thread, and returns once
// both have ended, whatever either throws: the thread is joined on every path, and an exception of
// either is thrown again after the join (`here`'s first). Without a thread to be had, `beside`
// runs on the calling thread after `here`.
void run_side_by_side(const std::function<void()>& here, const std::function<void()>& beside);

}  // namespace trovalen
