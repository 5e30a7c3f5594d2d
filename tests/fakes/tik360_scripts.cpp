// Prints, as one JSON object, the scripts that the live read of TIK360 runs in its dashboard page,
// for the browser test that runs them on a page built like the dashboard's.
#include "tik360/page_read.h"

#include <boost/json.hpp>

#include <iostream>

int main() {
  using namespace trovalen::tik360;
  boost::json::object scripts;
  scripts["setup"] = setup_script();
  scripts["probe"] = probe_script();
  scripts["restore"] = restore_script("#/home");
  scripts["open_points"] = open_script(Tik360Board::points);
  scripts["page_points_2"] = page_script(Tik360Board::points, 2);
  scripts["page_taps_1"] = page_script(Tik360Board::taps, 1);
  scripts["gifts"] = gifts_script();
  std::cout << boost::json::serialize(scripts) << '\n';
  return 0;
}
