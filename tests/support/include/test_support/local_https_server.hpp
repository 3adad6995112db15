#pragma once
// An https server on 127.0.0.1 whose certificate is signed by its own key:
// nothing but its issuer is wrong with it, so a client that checks
// certificates against its trust anchors must refuse it. Link the
// `local_http_server` target and OpenSSL's crypto library to use it.

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace test_support {

// A certificate for 127.0.0.1 (as common name and as IP address) signed by its
// own key, made afresh for each test: nothing but its issuer is wrong with it.
struct SelfSignedCertificate {
  SelfSignedCertificate()
      : key(EVP_EC_gen("P-256"), EVP_PKEY_free), certificate(X509_new(), X509_free) {
    if (!key || !certificate) throw std::runtime_error("cannot make a key and a certificate");
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> alt_name(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"),
        X509_EXTENSION_free);
    if (!alt_name || X509_add_ext(certificate.get(), alt_name.get(), -1) != 1 ||
        X509_set_pubkey(certificate.get(), key.get()) != 1 ||
        X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
      throw std::runtime_error("cannot sign the certificate");
    }
  }

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
  std::unique_ptr<X509, decltype(&X509_free)> certificate;
};

// An https server on 127.0.0.1 with that certificate, counting the requests
// that reach its handler.
class LocalHttpsServer {
 public:
  LocalHttpsServer() : server_(certificate_.certificate.get(), certificate_.key.get()) {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
      ++handled_;
      response.set_content("{}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (!server_.is_valid() || port_ <= 0) throw std::runtime_error("cannot serve https");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  LocalHttpsServer(const LocalHttpsServer&) = delete;
  LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;
  ~LocalHttpsServer() {
    server_.stop();
    thread_.join();
  }

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int handled() const { return handled_; }

 private:
  SelfSignedCertificate certificate_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::atomic<int> handled_ = 0;
  std::thread thread_;
};

}  // namespace test_support
