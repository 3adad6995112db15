#pragma once
// Policy services that fail on the network, each on 127.0.0.1, and the text
// the policy service client must end with for each: the one table of network
// faults, run against the client by its tests and through the program by the
// end-to-end tests. Link `local_http_server` and OpenSSL's crypto library.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "test_support/local_http_server.hpp"
#include "test_support/local_https_server.hpp"
#include "test_support/raw_tcp_server.hpp"

namespace test_support {

struct NetworkFault {
  std::string label;
  // The service URL to give the client; its trust-keys request fails.
  std::string base_url;
  // The client's whole error text. With `library_wording`, only its start:
  // the rest is the HTTP library's own description, whose wording varies
  // between versions, and must contain `library_word`.
  std::string message;
  bool library_wording = false;
  std::string library_word = {};
  // The fault ends only when a time bound of the request runs out.
  bool waits_for_a_bound = false;
};

// The largest body the client reads by default.
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{16} * 1024 * 1024;

class NetworkFaults {
 public:
  NetworkFaults()
      : headers_then_silence_("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
                              AfterReply::WaitForTheClient),
        chunked_cut_short_("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n{\"data\":[",
                           AfterReply::HangUp) {
    never_answers_.listen(8);
    served_.respond(
        "/over-limit/v1/trust-keys",
        CannedResponse{200, std::string(kDefaultMaxBodyBytes + 1, ' '), {}, Delivery::Chunked});
    served_.respond("/cut-short/v1/trust-keys",
                    CannedResponse{200, R"({"data":[)", {}, Delivery::CutShort});
    served_.respond("/not-json/v1/trust-keys", CannedResponse{200, "<html>"});
    served_.respond("/not-utf8/v1/trust-keys",
                    CannedResponse{200, "{\"data\":[{\"key_id\":\"\xff\xfe\"}]}"});
    served_.respond("/moved/v1/trust-keys",
                    CannedResponse{302, "", {{"Location", redirect_target_url()}}});
    redirect_target_.respond("/v1/trust-keys", CannedResponse{200, R"({"data":[]})"});
  }

  // Where the redirect points: another port, whose server answers as a
  // service would.
  std::string redirect_target_url() const { return redirect_target_.url() + "/v1/trust-keys"; }
  // The requests that reached the redirect's target; there must be none.
  std::size_t redirect_target_requests() const { return redirect_target_.requests().size(); }

  // Every fault, with the texts the client gives under its default body
  // limit; the faults that wait for a time bound name `bound`, which the
  // caller gives the client as its connect and request bounds for them.
  std::vector<NetworkFault> faults(std::chrono::milliseconds bound) const {
    const std::string waited = bound.count() % 1000 == 0
                                   ? std::to_string(bound.count() / 1000) + " s"
                                   : std::to_string(bound.count()) + " ms";
    const auto trust_keys = [](const std::string& base) { return base + "/v1/trust-keys"; };
    return {
        {"connection refused", refuses_.url(""), "GET " + trust_keys(refuses_.url("")) + ": ", true,
         "Couldn't connect to server"},
        {"accepted, never answered",
         never_answers_.url(""),
         "GET " + trust_keys(never_answers_.url("")) + ": request took longer than " + waited,
         false,
         {},
         true},
        {"headers, then silence",
         headers_then_silence_.url(""),
         "reading trust-keys response body: request took longer than " + waited,
         false,
         {},
         true},
        {"body over the limit", served_.url() + "/over-limit",
         "reading trust-keys response body: response body larger than 16 MiB"},
        {"body cut short", served_.url() + "/cut-short",
         "reading trust-keys response body: transfer closed with 100 bytes remaining to read"},
        {"chunked body cut short", chunked_cut_short_.url(""),
         "reading trust-keys response body: ", true, "transfer closed with outstanding read data"},
        {"not JSON", served_.url() + "/not-json",
         "parsing Pellory trust-keys response: expected value at line 1 column 1"},
        {"invalid UTF-8", served_.url() + "/not-utf8",
         "parsing Pellory trust-keys response: invalid UTF-8 in string at line 1 column 21"},
        {"redirect to another port", served_.url() + "/moved",
         "GET " + served_.url() + "/moved/v1/trust-keys: HTTP status 302: redirect to \"" +
             redirect_target_url() + "\" not followed"},
        {"self-signed certificate", https_.url(), "GET " + trust_keys(https_.url()) + ": ", true,
         "certificate"},
    };
  }

 private:
  RawSocket refuses_;  // bound, never listening
  RawSocket never_answers_;
  ScriptedServer headers_then_silence_;
  ScriptedServer chunked_cut_short_;
  LocalHttpServer served_;
  LocalHttpServer redirect_target_;
  LocalHttpsServer https_;
};

}  // namespace test_support
