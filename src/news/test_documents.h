// The news documents the tests serve and read.
#pragma once

#include "base/json.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <string>

namespace trovalen::news {

inline boost::json::object news_item(std::string id, std::string date = "2026-12-10", std::string kind = "info",
                                     std::string title = "Titre", std::string body = "Texte") {
  return boost::json::object{{"id", id}, {"date", date}, {"kind", kind}, {"title", title}, {"body", body}};
}

inline std::string news_document(boost::json::array items) {
  return json::to_compact(boost::json::object{{"version", 1}, {"items", items}});
}

// A valid document of exactly `size` bytes: one item whose body is padded with spaces, which the
// reading trims away.
inline std::string news_document_of_size(std::size_t size) {
  std::string text = news_document(boost::json::array{news_item("a", "2026-12-10", "info", "Titre", "")});
  text.insert(text.find(R"("body":"")") + 8, std::string(size - text.size(), ' '));
  return text;
}

}  // namespace trovalen::news
