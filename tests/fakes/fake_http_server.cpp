#include "fakes/fake_http_server.h"

#include "base/text.h"

#include <arpa/inet.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <fmt/format.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace trovalen::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

const char* reason_text(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// ----- certificates -----------------------------------------------------------------------------

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string("test certificate: ") + what);
  }
}

void add_extension(X509* cert, X509V3_CTX* context, int nid, const std::string& value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str());
  check(extension != nullptr, "extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

Cert make_certificate(EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, const std::string& common_name,
                      const std::string& alt_names) {
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  X509_set_version(cert.get(), 2);
  unsigned char serial_bytes[12];
  RAND_bytes(serial_bytes, sizeof serial_bytes);
  serial_bytes[0] &= 0x7f;
  BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
  BN_free(serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  const bool authority = issuer == nullptr;
  add_extension(cert.get(), &context, NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_extension(cert.get(), &context, NID_key_usage,
                authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  add_extension(cert.get(), &context, NID_subject_key_identifier, "hash");
  if (!authority) {
    add_extension(cert.get(), &context, NID_authority_key_identifier, "keyid:always");
    add_extension(cert.get(), &context, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), &context, NID_subject_alt_name, alt_names);
  }
  check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string cert_pem(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  return bio_text(bio.get());
}

std::string key_pem(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  return bio_text(bio.get());
}

// ----- TLS client hello inspection ---------------------------------------------------------------

std::string version_name(unsigned value) {
  switch (value) {
    case 0x0304: return "TLSv1.3";
    case 0x0303: return "TLSv1.2";
    case 0x0302: return "TLSv1.1";
    case 0x0301: return "TLSv1";
    default: return fmt::format("0x{:04x}", value);
  }
}

std::string group_name(unsigned value) {
  switch (value) {
    case 0x0017: return "secp256r1";
    case 0x0018: return "secp384r1";
    case 0x0019: return "secp521r1";
    case 0x001d: return "x25519";
    case 0x001e: return "x448";
    case 0x0100: return "ffdhe2048";
    case 0x0101: return "ffdhe3072";
    case 0x0102: return "ffdhe4096";
    default: return fmt::format("0x{:04x}", value);
  }
}

// GREASE values (RFC 8701) are noise in the lists.
bool is_grease(unsigned value) { return (value & 0x0f0f) == 0x0a0a && (value >> 8) == (value & 0xff); }

std::vector<unsigned> u16_list(const unsigned char* data, std::size_t length) {
  std::vector<unsigned> values;
  for (std::size_t at = 0; at + 1 < length; at += 2) {
    const unsigned value = (static_cast<unsigned>(data[at]) << 8) | data[at + 1];
    if (!is_grease(value)) {
      values.push_back(value);
    }
  }
  return values;
}

// Where a connection's handshake record hangs on its SSL object (Asio keeps its own pointer in the
// SSL "app data" slot, so this uses a slot of its own).
int record_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

FakeTlsHandshake* record_of(SSL* ssl) { return static_cast<FakeTlsHandshake*>(SSL_get_ex_data(ssl, record_index())); }

int on_client_hello(SSL* ssl, int*, void*) {
  auto* record = record_of(ssl);
  if (record == nullptr) {
    return SSL_CLIENT_HELLO_SUCCESS;
  }
  const unsigned char* ciphers = nullptr;
  const std::size_t cipher_bytes = SSL_client_hello_get0_ciphers(ssl, &ciphers);
  for (std::size_t at = 0; at + 1 < cipher_bytes; at += 2) {
    if (const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, ciphers + at)) {
      const std::string name = SSL_CIPHER_standard_name(cipher);
      if (!name.ends_with("_SCSV")) {
        record->offered_ciphers.push_back(name);
      }
    }
  }
  const unsigned char* data = nullptr;
  std::size_t length = 0;
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_versions, &data, &length) == 1 && length > 0) {
    for (unsigned value : u16_list(data + 1, std::min<std::size_t>(data[0], length - 1))) {
      record->offered_versions.push_back(version_name(value));
    }
  } else {
    record->offered_versions.push_back(version_name(SSL_client_hello_get0_legacy_version(ssl)));
  }
  if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_groups, &data, &length) == 1 && length >= 2) {
    for (unsigned value : u16_list(data + 2, length - 2)) {
      record->offered_groups.push_back(group_name(value));
    }
  }
  return SSL_CLIENT_HELLO_SUCCESS;
}

int on_alpn(SSL* ssl, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
            unsigned int in_length, void*) {
  auto* record = record_of(ssl);
  bool http11 = false;
  for (unsigned at = 0; at < in_length;) {
    const unsigned length = in[at];
    const std::string name(reinterpret_cast<const char*>(in + at + 1), std::min(length, in_length - at - 1));
    if (record != nullptr) {
      record->offered_alpn.push_back(name);
    }
    if (name == "http/1.1") {
      http11 = true;
      *out = in + at + 1;
      *out_length = static_cast<unsigned char>(length);
    }
    at += 1 + length;
  }
  return http11 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
}

int openssl_version(FakeTlsVersion version) {
  switch (version) {
    case FakeTlsVersion::tls1_1: return TLS1_1_VERSION;
    case FakeTlsVersion::tls1_2: return TLS1_2_VERSION;
    case FakeTlsVersion::tls1_3: return TLS1_3_VERSION;
  }
  return TLS1_3_VERSION;
}

}  // namespace

// ----- public helpers ----------------------------------------------------------------------------

std::optional<std::string> FakeHttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (ascii_iequals(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

FakeHttpResponse FakeHttpResponse::text(std::string body, int status, std::string content_type) {
  FakeHttpResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", std::move(content_type));
  response.body = std::move(body);
  return response;
}

FakeHttpResponse FakeHttpResponse::redirect(int status, std::string location) {
  FakeHttpResponse response;
  response.status = status;
  response.headers.emplace_back("Location", std::move(location));
  response.body = "redirect";
  return response;
}

FakeCertificates FakeCertificates::generate(const std::vector<std::string>& dns_names,
                                            const std::vector<std::string>& ip_addresses) {
  Key root_key(EVP_EC_gen("P-256"));
  Key leaf_key(EVP_EC_gen("P-256"));
  check(root_key && leaf_key, "EVP_EC_gen");
  Cert root = make_certificate(root_key.get(), nullptr, root_key.get(), "Trovalen Test Root", "");
  std::string alt_names;
  for (const auto& name : dns_names) {
    alt_names += (alt_names.empty() ? "DNS:" : ",DNS:") + name;
  }
  for (const auto& address : ip_addresses) {
    alt_names += (alt_names.empty() ? "IP:" : ",IP:") + address;
  }
  Cert leaf = make_certificate(leaf_key.get(), root.get(), root_key.get(),
                               dns_names.empty() ? std::string("test server") : dns_names.front(), alt_names);
  return FakeCertificates{cert_pem(root.get()), cert_pem(leaf.get()), key_pem(leaf_key.get())};
}

// ----- the server --------------------------------------------------------------------------------

struct FakeHttpServer::Impl {
  FakeHttpServerOptions options;
  FakeCertificates certificates;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::map<std::pair<std::string, std::string>, FakeHttpHandler> routes;
  std::vector<FakeHttpRequest> requests;
  std::vector<FakeTlsHandshake> handshakes;
  std::atomic<std::size_t> connections{0};
  std::atomic<std::uint64_t> body_bytes_sent{0};

  asio::io_context io;
  std::optional<asio::ssl::context> tls;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::thread thread;

  FakeHttpResponse dispatch(const FakeHttpRequest& request) {
    FakeHttpHandler handler;
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
      auto found = routes.find({request.method, request.path});
      if (found == routes.end()) {
        found = routes.find({"*", request.path});
      }
      if (found == routes.end()) {
        found = routes.find({request.method, "*"});
      }
      if (found == routes.end()) {
        found = routes.find({"*", "*"});
      }
      if (found != routes.end()) {
        handler = found->second;
      }
    }
    arrived.notify_all();
    if (!handler) {
      return FakeHttpResponse::text("not found", 404);
    }
    return handler(request);
  }

  template <typename Stream>
  asio::awaitable<void> pause(Stream&, std::chrono::milliseconds delay) {
    if (delay.count() > 0) {
      asio::steady_timer timer(co_await asio::this_coro::executor, delay);
      co_await timer.async_wait(asio::use_awaitable);
    }
  }

  template <typename Stream>
  asio::awaitable<void> send(Stream& stream, const FakeHttpResponse& response, bool head, bool keep_alive) {
    const std::uint64_t total =
        response.generated_body_bytes > 0 ? response.generated_body_bytes : response.body.size();
    std::string header = fmt::format("HTTP/1.1 {} {}\r\n", response.status, reason_text(response.status));
    for (const auto& [name, value] : response.headers) {
      header += fmt::format("{}: {}\r\n", name, value);
    }
    if (response.chunked) {
      header += "Transfer-Encoding: chunked\r\n";
    } else if (!response.no_length) {
      header += fmt::format("Content-Length: {}\r\n", total);
    }
    if (!keep_alive || response.no_length) {
      header += "Connection: close\r\n";
    }
    header += "\r\n";
    co_await pause(stream, response.header_delay);
    co_await asio::async_write(stream, asio::buffer(header), asio::use_awaitable);
    if (head) {
      co_return;
    }
    const std::size_t piece_size = std::max<std::size_t>(1, response.piece_bytes);
    const std::string filler(response.generated_body_bytes > 0 ? piece_size : 0, 'x');
    const std::uint64_t end = std::min(total, response.cut_after_body_bytes.value_or(total));
    bool stalled = false;
    for (std::uint64_t sent = 0; sent < end;) {
      std::uint64_t room = end - sent;
      if (response.stall_after_body_bytes && !stalled) {
        if (sent >= *response.stall_after_body_bytes) {
          stalled = true;
          co_await pause(stream, response.stall);
        } else {
          room = std::min(room, *response.stall_after_body_bytes - sent);
        }
      }
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(piece_size, room));
      co_await pause(stream, response.piece_delay);
      const std::string_view data = response.generated_body_bytes > 0
                                        ? std::string_view(filler).substr(0, piece)
                                        : std::string_view(response.body).substr(static_cast<std::size_t>(sent), piece);
      if (response.chunked) {
        const std::string size_line = fmt::format("{:x}\r\n", piece);
        std::array<asio::const_buffer, 3> buffers{asio::buffer(size_line), asio::buffer(data),
                                                  asio::buffer(std::string_view("\r\n"))};
        co_await asio::async_write(stream, buffers, asio::use_awaitable);
      } else {
        co_await asio::async_write(stream, asio::buffer(data), asio::use_awaitable);
      }
      sent += piece;
      body_bytes_sent += piece;
    }
    if (response.chunked && !response.cut_after_body_bytes) {
      co_await asio::async_write(stream, asio::buffer(std::string_view("0\r\n\r\n")), asio::use_awaitable);
    }
  }

  template <typename Stream>
  asio::awaitable<void> serve(Stream& stream, std::size_t connection, std::string local_address) {
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(64 * 1024);
      parser.body_limit(std::uint64_t{1} << 30);
      co_await http::async_read_header(stream, buffer, parser, asio::use_awaitable);
      const auto expect = parser.get()[http::field::expect];
      if (ascii_iequals(std::string_view(expect.data(), expect.size()), "100-continue")) {
        co_await asio::async_write(stream, asio::buffer(std::string_view("HTTP/1.1 100 Continue\r\n\r\n")),
                                   asio::use_awaitable);
      }
      if (!parser.is_done()) {
        co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
      }
      auto message = parser.release();
      FakeHttpRequest request;
      request.method = std::string(message.method_string());
      request.target = std::string(message.target());
      request.path = request.target.substr(0, request.target.find('?'));
      for (const auto& field : message) {
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      }
      request.body = std::move(message.body());
      request.version = message.version();
      request.connection = connection;
      request.local_address = local_address;
      const bool keep_alive = message.keep_alive();
      FakeHttpResponse response = dispatch(request);
      const bool keep = keep_alive && !response.close && !response.cut_after_body_bytes && !response.no_length;
      co_await send(stream, response, request.method == "HEAD", keep);
      if (!keep) {
        co_return;
      }
    }
  }

  asio::awaitable<void> serve_plain(tcp::socket socket, std::size_t connection, std::string local_address) {
    try {
      co_await serve(socket, connection, local_address);
      boost::system::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_send, ignored);
    } catch (const std::exception&) {
      // The peer went away or sent something unreadable: the connection ends.
    }
  }

  asio::awaitable<void> serve_tls(tcp::socket socket, std::size_t connection, std::string local_address) {
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *tls);
    FakeTlsHandshake record;
    SSL_set_ex_data(stream.native_handle(), record_index(), &record);
    try {
      co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
      record.completed = true;
      record.version = SSL_get_version(stream.native_handle());
      if (const SSL_CIPHER* cipher = SSL_get_current_cipher(stream.native_handle())) {
        record.cipher = SSL_CIPHER_standard_name(cipher);
      }
      if (const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name)) {
        record.server_name = name;
      }
    } catch (const std::exception&) {
    }
    SSL_set_ex_data(stream.native_handle(), record_index(), nullptr);
    {
      std::lock_guard lock(mutex);
      handshakes.push_back(record);
    }
    if (!record.completed) {
      co_return;
    }
    try {
      co_await serve(stream, connection, local_address);
      co_await stream.async_shutdown(asio::use_awaitable);
    } catch (const std::exception&) {
    }
  }

  asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, std::string local_address) {
    for (;;) {
      tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
      // Headers and body pieces go out in separate writes; without this, delayed ACKs add 40 ms.
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      const std::size_t connection = ++connections;
      if (tls) {
        asio::co_spawn(io, serve_tls(std::move(socket), connection, local_address), asio::detached);
      } else {
        asio::co_spawn(io, serve_plain(std::move(socket), connection, local_address), asio::detached);
      }
    }
  }

  void set_up_tls() {
    if (!options.certificates) {
      std::vector<std::string> names{"localhost"};
      names.insert(names.end(), options.extra_dns_names.begin(), options.extra_dns_names.end());
      options.certificates = FakeCertificates::generate(names, {"127.0.0.1", "::1"});
    }
    certificates = *options.certificates;
    tls.emplace(asio::ssl::context::tls_server);
    SSL_CTX* context = tls->native_handle();
    if (options.min_tls_version == FakeTlsVersion::tls1_1 && options.max_tls_version == FakeTlsVersion::tls1_1) {
      // Old protocol versions need the lowest security level in OpenSSL 3.
      SSL_CTX_set_security_level(context, 0);
      SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
    }
    SSL_CTX_set_min_proto_version(context, openssl_version(options.min_tls_version));
    SSL_CTX_set_max_proto_version(context, openssl_version(options.max_tls_version));
    tls->use_certificate_chain(asio::buffer(certificates.leaf_pem));
    tls->use_private_key(asio::buffer(certificates.leaf_key_pem), asio::ssl::context::pem);
    SSL_CTX_set_client_hello_cb(context, on_client_hello, nullptr);
    SSL_CTX_set_alpn_select_cb(context, on_alpn, nullptr);
  }

  void listen() {
    // Both listeners share one port; an ephemeral IPv4 port may already be taken on IPv6.
    for (int attempt = 0; attempt < 50; ++attempt) {
      acceptors.clear();
      try {
        std::uint16_t chosen = 0;
        if (options.ipv4) {
          auto acceptor = std::make_unique<tcp::acceptor>(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
          chosen = acceptor->local_endpoint().port();
          acceptors.push_back(std::move(acceptor));
        }
        if (options.ipv6) {
          auto acceptor = std::make_unique<tcp::acceptor>(io);
          const tcp::endpoint endpoint(asio::ip::make_address("::1"), chosen);
          acceptor->open(endpoint.protocol());
          acceptor->set_option(asio::ip::v6_only(true));
          acceptor->bind(endpoint);
          acceptor->listen();
          chosen = acceptor->local_endpoint().port();
          acceptors.push_back(std::move(acceptor));
        }
        port = chosen;
        return;
      } catch (const boost::system::system_error&) {
      }
    }
    throw std::runtime_error("fake HTTP server: no free port");
  }
};

FakeHttpServer::FakeHttpServer(FakeHttpServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (!impl_->options.ipv4 && !impl_->options.ipv6) {
    throw std::invalid_argument("fake HTTP server: no listener");
  }
  if (impl_->options.tls) {
    impl_->set_up_tls();
  }
  impl_->listen();
  for (auto& acceptor : impl_->acceptors) {
    const std::string local = acceptor->local_endpoint().address().to_string();
    asio::co_spawn(impl_->io, impl_->accept_loop(*acceptor, local), asio::detached);
  }
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

FakeHttpServer::~FakeHttpServer() {
  impl_->io.stop();
  impl_->thread.join();
}

void FakeHttpServer::route(std::string method, std::string path, FakeHttpHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

std::uint16_t FakeHttpServer::port() const { return impl_->port; }

std::string FakeHttpServer::url(std::string_view path) const {
  const char* host = impl_->options.ipv4 ? "127.0.0.1" : "[::1]";
  return fmt::format("{}://{}:{}{}", impl_->options.tls ? "https" : "http", host, impl_->port, path);
}

std::string FakeHttpServer::url_v6(std::string_view path) const {
  return fmt::format("{}://[::1]:{}{}", impl_->options.tls ? "https" : "http", impl_->port, path);
}

const std::string& FakeHttpServer::root_pem() const { return impl_->certificates.root_pem; }

std::vector<FakeHttpRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t FakeHttpServer::connection_count() const { return impl_->connections.load(); }

std::uint64_t FakeHttpServer::body_bytes_sent() const { return impl_->body_bytes_sent.load(); }

std::vector<FakeTlsHandshake> FakeHttpServer::handshakes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->handshakes;
}

bool FakeHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->arrived.wait_for(lock, timeout, [&] { return impl_->requests.size() >= count; });
}

// ----- a listener that never accepts ------------------------------------------------------------

UnacceptingListener::UnacceptingListener() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    throw std::runtime_error("unaccepting listener: socket");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 0) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("unaccepting listener: bind");
  }
  port_ = ntohs(address.sin_port);
  // Fill the accept queue: once a connection attempt no longer completes, the kernel drops new
  // handshakes for this listener.
  for (int i = 0; i < 16; ++i) {
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (filler < 0) {
      break;
    }
    fillers_.push_back(filler);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd poll_entry{filler, POLLOUT, 0};
    if (::poll(&poll_entry, 1, 100) == 0) {
      return;
    }
  }
  for (const int filler : fillers_) {
    ::close(filler);
  }
  ::close(listener_);
  throw std::runtime_error("unaccepting listener: the accept queue did not fill");
}

UnacceptingListener::~UnacceptingListener() {
  for (const int filler : fillers_) {
    ::close(filler);
  }
  if (listener_ >= 0) {
    ::close(listener_);
  }
}

}  // namespace trovalen::testing
