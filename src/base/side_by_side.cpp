#include "base/side_by_side.h"

#include <exception>
#include <system_error>
#include <thread>

namespace trovalen {

void run_side_by_side(const std::function<void()>& here, const std::function<void()>& beside) {
  std::exception_ptr beside_error;
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        beside();
      } catch (...) {
        beside_error = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: both run here, one after the other.
  }
  std::exception_ptr here_error;
  try {
    here();
  } catch (...) {
    here_error = std::current_exception();
  }
  if (thread.joinable()) {
    thread.join();
  } else {
    try {
      beside();
    } catch (...) {
      beside_error = std::current_exception();
    }
  }
  if (here_error) std::rethrow_exception(here_error);
  if (beside_error) std::rethrow_exception(beside_error);
}

}  // namespace trovalen
