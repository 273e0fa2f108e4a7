// OpenSSL client side; every call that would block waits on the socket with the deadline.
#include "central/syslog_tls.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>

namespace vorn {
namespace {

std::string openssl_error(const char* what) {
  const unsigned long code = ERR_get_error();
  char text[256] = "no detail";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return std::string("TLS ") + what + ": " + text;
}

// Runs `step` until it stops asking to wait. Returns its last result.
template <typename Step>
int until_done(SSL* ssl, int socket_handle, platform::Deadline deadline, Step step) {
  for (;;) {
    const int result = step();
    if (result > 0) return result;
    const int error = SSL_get_error(ssl, result);
    const bool waits = (error == SSL_ERROR_WANT_READ && platform::wait_until_readable(socket_handle, deadline)) ||
                       (error == SSL_ERROR_WANT_WRITE && platform::wait_until_writable(socket_handle, deadline));
    if (!waits) return result;
  }
}

}  // namespace

Status send_over_tls(int socket_handle, const SyslogSettings& settings, const std::string& bytes,
                     platform::Deadline deadline) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context) return Status::io_error(openssl_error("setup"));
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  // A receiver that ends the stream without close_notify after ours has still read all.
  SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  const int loaded = settings.ca_file.empty()
                         ? SSL_CTX_set_default_verify_paths(context.get())
                         : SSL_CTX_load_verify_locations(context.get(), settings.ca_file.c_str(), nullptr);
  if (loaded != 1) return Status::io_error(openssl_error("CA file"));
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
  if (!ssl || SSL_set_fd(ssl.get(), socket_handle) != 1) return Status::io_error(openssl_error("setup"));
  // The name checked is the one configured, never one the server offers.
  // An address is checked against the certificate's IP entries, a name against its DNS ones.
  X509_VERIFY_PARAM* checks = SSL_get0_param(ssl.get());
  const bool is_address = X509_VERIFY_PARAM_set1_ip_asc(checks, settings.host.c_str()) == 1;
  if (!is_address) {
    SSL_set_hostflags(ssl.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(ssl.get(), settings.host.c_str()) != 1) return Status::io_error(openssl_error("host name"));
    (void)SSL_set_tlsext_host_name(ssl.get(), settings.host.c_str());
  }
  ERR_clear_error();

  if (until_done(ssl.get(), socket_handle, deadline, [&] { return SSL_connect(ssl.get()); }) != 1) {
    const long verified = SSL_get_verify_result(ssl.get());
    if (verified != X509_V_OK) {
      ERR_clear_error();
      return Status::io_error(std::string("TLS: the server's certificate was refused (") +
                              X509_verify_cert_error_string(verified) + ")");
    }
    return Status::io_error(openssl_error("handshake"));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t written = 0;
    const int result = until_done(ssl.get(), socket_handle, deadline, [&] {
      return SSL_write_ex(ssl.get(), bytes.data() + done, bytes.size() - done, &written);
    });
    if (result != 1) return Status::io_error(openssl_error("write"));
    done += written;
  }
  // Our close_notify, then the peer's (or its end of the stream, which most syslog
  // servers send instead): the peer read everything before it.
  (void)until_done(ssl.get(), socket_handle, deadline, [&] { return SSL_shutdown(ssl.get()) >= 0 ? 1 : -1; });
  char buffer[256];
  for (;;) {
    std::size_t got = 0;
    const int result = until_done(ssl.get(), socket_handle, deadline,
                                  [&] { return SSL_read_ex(ssl.get(), buffer, sizeof buffer, &got); });
    if (result == 1) continue;
    const int error = SSL_get_error(ssl.get(), result);
    ERR_clear_error();
    if (error == SSL_ERROR_ZERO_RETURN) return Status::ok();
    return Status::io_error("TLS: the receiver did not close the connection cleanly");
  }
}

}  // namespace vorn
