#pragma once
// HTTP GET for the policy service: one blocking request, bounded in time and
// in size, with a bearer token.
//
// The HTTP library is loaded on the first request, not at start-up: it pulls
// in a TLS stack whose loading would otherwise slow down every command. TLS
// certificates are checked against the system's trust anchors; redirects are
// not followed; proxies come from the environment as the library reads them;
// the only header added to the library's own is "Authorization".

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace corvanectl {

// The bounds of one request. A service that never answers must not hang an
// operator's script, and a huge body must not exhaust memory.
struct HttpLimits {
  // Until the connection (with its TLS handshake) is established.
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(10);
  // The whole request, connecting and reading the body included. The policy
  // service client gives its two requests this bound together.
  std::chrono::milliseconds request_timeout = std::chrono::seconds(60);
  std::size_t max_body_bytes = std::size_t{16} * 1024 * 1024;
  // The response's status line and header lines, line breaks included. Keep
  // it below the library's own bound on one header line (100 KiB), which the
  // library reports as a lack of memory: a line it refuses is then beyond
  // this bound too, and the error can say so.
  std::size_t max_header_bytes = std::size_t{64} * 1024;
};

// The shared library that provides HTTP, as the dynamic loader names it.
inline constexpr const char* kHttpLibraryFile = "libcurl.so.4";

struct HttpOptions {
  HttpLimits limits;
  // The file loaded on first use; another name only to see a missing library.
  const char* library_file = kHttpLibraryFile;
};

enum class HttpErrorKind {
  LibraryUnavailable,
  InvalidToken,
  Transport,
  Status,
  RedirectNotFollowed,
  ConnectTimeout,
  RequestTimeout,
  SharedTimeout,
  BodyTooLarge,
  HeadersTooLarge,
};

// Whether a request failed before its response's status and headers arrived,
// or while its body was being read.
enum class HttpStage { Request, Body };

// A failed request. No text of it ever contains the bearer token.
class HttpError {
 public:
  // `reason` is the dynamic loader's description.
  static HttpError library_unavailable(std::string reason);
  static HttpError invalid_token();
  // `description` is the HTTP library's text for the failure.
  static HttpError transport(HttpStage stage, std::string description);
  static HttpError status(long code);
  // `location` is where the response pointed; empty when it named nothing, or
  // when the text held the bearer token.
  static HttpError redirect_not_followed(long code, std::string location);
  static HttpError connect_timeout(std::chrono::milliseconds bound);
  static HttpError request_timeout(HttpStage stage, std::chrono::milliseconds bound);
  // A request that several share `bound` with ran out of the time the earlier
  // ones left it.
  static HttpError shared_timeout(HttpStage stage, std::chrono::milliseconds bound);
  static HttpError body_too_large(std::size_t bound);
  static HttpError headers_too_large(std::size_t bound);

  HttpErrorKind kind() const { return kind_; }
  HttpStage stage() const { return stage_; }
  // The fixed display text, with the detail filled in.
  std::string message() const;

 private:
  HttpError(HttpErrorKind kind, HttpStage stage, std::string detail = {})
      : kind_(kind), stage_(stage), detail_(std::move(detail)) {}

  HttpErrorKind kind_;
  HttpStage stage_;
  std::string detail_;
  long number_ = 0;  // the HTTP status, for the kinds that have one
};

// `url` as messages show it: the password of its user information replaced by
// "***" ("http://ops:***@host/"), then escaped for display like every text from
// outside, so that it can neither reveal a secret nor forge a line or drive the
// terminal. Requests use the URL as given.
std::string url_for_display(std::string_view url);

// GETs `url` with the header "Authorization: Bearer {bearer_token}" and
// returns the response body, read whole. A status of 400 or above, and a
// redirect (3xx), are errors. Errors: the library cannot be loaded; the token
// holds a control character (it would end the header line); the request fails
// or exceeds a bound of `options.limits`.
[[nodiscard]] std::expected<std::string, HttpError> http_get(const std::string& url,
                                                             std::string_view bearer_token,
                                                             const HttpOptions& options = {});

}  // namespace corvanectl
