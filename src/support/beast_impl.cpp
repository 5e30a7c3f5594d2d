// Beast is compiled once here (separate compilation), like Asio.
#include <boost/beast/src.hpp>
