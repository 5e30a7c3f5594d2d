// Asio is compiled once here (separate compilation): instantiating it in every file that uses it
// is what makes builds slow.
#include <boost/asio/impl/src.hpp>
