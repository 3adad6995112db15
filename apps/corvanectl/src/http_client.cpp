#include "http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "json/quoted.hpp"
#include "tessil_crypto/dynamic_library.hpp"
#include "tessil_crypto/secret.hpp"

namespace corvanectl {
namespace {

using tessil_crypto::LibraryFunction;

// The library's functions, found by name in the loaded file. The header gives
// their types only: nothing links against the library, so a command that makes
// no request never loads it.
struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// The library stays loaded until the process ends: unloading it would leave
// its TLS stack's exit handlers pointing at unmapped code.
std::expected<CurlApi, std::string> load_curl(const char* file) {
  CurlApi api{};
  auto opened =
      tessil_crypto::open_library(file, LibraryFunction{"curl_global_init", api.global_init},
                                  LibraryFunction{"curl_easy_init", api.easy_init},
                                  LibraryFunction{"curl_easy_setopt", api.easy_setopt},
                                  LibraryFunction{"curl_easy_perform", api.easy_perform},
                                  LibraryFunction{"curl_easy_getinfo", api.easy_getinfo},
                                  LibraryFunction{"curl_easy_strerror", api.easy_strerror},
                                  LibraryFunction{"curl_easy_cleanup", api.easy_cleanup},
                                  LibraryFunction{"curl_slist_append", api.slist_append},
                                  LibraryFunction{"curl_slist_free_all", api.slist_free_all});
  if (!opened) return std::unexpected(std::move(opened).error());
  if (const CURLcode code = api.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return std::unexpected(std::string(file) + ": " + api.easy_strerror(code));
  }
  return api;
}

// Loads `file` on its first use in the process; later calls reuse the outcome.
const std::expected<CurlApi, std::string>& curl_api(const char* file) {
  static std::map<std::string, std::expected<CurlApi, std::string>, std::less<>> loaded;
  auto found = loaded.find(std::string_view(file));
  if (found == loaded.end()) found = loaded.emplace(file, load_curl(file)).first;
  return found->second;
}

// What one transfer has received so far. The callbacks run inside the
// library's C code, so nothing may throw out of them.
struct Transfer {
  std::size_t max_body_bytes = 0;
  std::size_t max_header_bytes = 0;
  std::string body;
  std::size_t header_bytes = 0;
  bool body_too_large = false;
  bool headers_too_large = false;
  // The blank line after the response's headers has arrived: what fails from
  // here on fails while reading the body.
  bool headers_done = false;
};

std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (length > transfer.max_body_bytes - transfer.body.size()) {
    transfer.body_too_large = true;
    return 0;  // the library ends the transfer with a write error
  }
  try {
    transfer.body.append(data, length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

std::size_t receive_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.size() > transfer.max_header_bytes - transfer.header_bytes) {
    transfer.headers_too_large = true;
    return 0;  // the library ends the transfer with a write error
  }
  transfer.header_bytes += line.size();
  if (line == "\r\n" || line == "\n") transfer.headers_done = true;
  return line.size();
}

// One easy handle and its header list, released together. The header list
// holds the token, so its copies are wiped before the library frees them.
class Request {
 public:
  explicit Request(const CurlApi& api) : api_(api), handle_(api.easy_init()) {}
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request() {
    if (handle_ != nullptr) api_.easy_cleanup(handle_);
    for (curl_slist* node = headers_; node != nullptr; node = node->next) {
      tessil_crypto::wipe(node->data, std::strlen(node->data));
    }
    if (headers_ != nullptr) api_.slist_free_all(headers_);
  }

  CURL* handle() const { return handle_; }
  curl_slist* headers() const { return headers_; }
  bool add_header(const char* line) {
    curl_slist* appended = api_.slist_append(headers_, line);
    if (appended == nullptr) return false;
    headers_ = appended;
    return true;
  }

 private:
  const CurlApi& api_;
  CURL* handle_;
  curl_slist* headers_ = nullptr;
};

// `url` with the password of its user information, if it has one, replaced by
// "***". The user information is what precedes the last "@" of the authority
// (everything between the scheme's "//", or the start when there is no scheme,
// and the first "/", "?" or "#"); its password is what follows its first ":".
std::string without_password(std::string_view url) {
  std::size_t authority = 0;
  if (const std::size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    const std::string_view scheme = url.substr(0, scheme_end);
    const bool is_scheme = !scheme.empty() && std::all_of(scheme.begin(), scheme.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    if (is_scheme) authority = scheme_end + 3;
  }
  const std::string_view host_part =
      url.substr(authority, url.find_first_of("/?#", authority) - authority);
  const std::size_t at = host_part.rfind('@');
  const std::size_t colon = host_part.find(':');
  if (at == std::string_view::npos || colon > at) return std::string(url);
  return std::string(url.substr(0, authority + colon + 1)) + "***" +
         std::string(url.substr(authority + at));
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The library's description of a failure: the detailed text it wrote into the
// error buffer, else its text for the code. Neither ever holds a request
// header, so the token cannot appear; the URL may, and it never holds the token.
std::string describe(const CurlApi& api, CURLcode code, const char* error_buffer) {
  return error_buffer[0] != '\0' ? std::string(error_buffer) : api.easy_strerror(code);
}

// Every option the request sets; the first the library refuses is the error.
CURLcode configure(const CurlApi& api, const Request& request, const std::string& url,
                   const HttpLimits& limits, Transfer& transfer, char* error_buffer) {
  CURL* handle = request.handle();
  const auto milliseconds = [](std::chrono::milliseconds bound) {
    return static_cast<long>(bound.count());
  };
  const CURLcode codes[] = {
      api.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer),
      api.easy_setopt(handle, CURLOPT_URL, url.c_str()),
      api.easy_setopt(handle, CURLOPT_HTTPGET, 1L),
      api.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"),
      api.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L),
      api.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L),
      api.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L),
      api.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connect_timeout)),
      api.easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(limits.request_timeout)),
      api.easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                      static_cast<curl_off_t>(limits.max_body_bytes)),
      api.easy_setopt(handle, CURLOPT_HTTPHEADER, request.headers()),
      api.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receive_body),
      api.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer),
      api.easy_setopt(handle, CURLOPT_HEADERFUNCTION, &receive_header),
      api.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer),
  };
  for (const CURLcode code : codes) {
    if (code != CURLE_OK) return code;
  }
  return CURLE_OK;
}

// `text` with every "%XX" escape replaced by the byte it stands for, so that a
// text can be searched for whatever spelling of a value it carries.
std::string percent_decoded(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 &&
        digit(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

// What of a redirect's location may be shown: its query and fragment never
// (that is where a login redirect carries credentials, in any encoding), and
// nothing at all when the rest holds the token, verbatim or percent-encoded.
std::string shown_location(std::string_view location, std::string_view bearer_token) {
  if (!bearer_token.empty() && location.find(bearer_token) != std::string_view::npos) return {};
  const std::string_view without_query = location.substr(0, location.find_first_of("?#"));
  if (!bearer_token.empty() &&
      percent_decoded(without_query).find(bearer_token) != std::string::npos) {
    return {};
  }
  return std::string(without_query);
}

// A 3xx answer is an error rather than a body: the body of a redirect is not
// the document asked for, and handing it on would only surface later as a
// puzzling parse error. Saying where the service points lets the operator fix
// the URL instead. The location is the server's text, and a server may well
// put the token in it (a login redirect): only what cannot hold it is shown.
std::expected<void, HttpError> check_status(const CurlApi& api, CURL* handle,
                                            std::string_view bearer_token) {
  long status = 0;
  api.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) return std::unexpected(HttpError::status(status));
  if (status >= 300) {
    char* location = nullptr;
    api.easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    const std::string shown = shown_location(location != nullptr ? location : "", bearer_token);
    // A relative location is resolved against the URL asked for, user
    // information included.
    return std::unexpected(HttpError::redirect_not_followed(status, without_password(shown)));
  }
  return {};
}

// Which bound a timed-out request hit: the connect bound if the connection (and
// its TLS handshake) never completed and that bound is the earlier one.
HttpError timeout_error(const CurlApi& api, CURL* handle, HttpStage stage,
                        const HttpLimits& limits) {
  curl_off_t connected_after = 0;
  api.easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &connected_after);
  if (stage == HttpStage::Request && connected_after == 0 &&
      limits.connect_timeout <= limits.request_timeout) {
    return HttpError::connect_timeout(limits.connect_timeout);
  }
  return HttpError::request_timeout(stage, limits.request_timeout);
}

std::string describe_duration(std::chrono::milliseconds bound) {
  if (bound.count() % 1000 == 0) return std::to_string(bound.count() / 1000) + " s";
  return std::to_string(bound.count()) + " ms";
}

std::string describe_size(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::size_t kMiB = 1024 * kKiB;
  if (bytes != 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes != 0 && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

HttpError HttpError::library_unavailable(std::string reason) {
  return HttpError(HttpErrorKind::LibraryUnavailable, HttpStage::Request, std::move(reason));
}
HttpError HttpError::invalid_token() {
  return HttpError(HttpErrorKind::InvalidToken, HttpStage::Request);
}
HttpError HttpError::transport(HttpStage stage, std::string description) {
  return HttpError(HttpErrorKind::Transport, stage, std::move(description));
}
HttpError HttpError::status(long code) {
  HttpError error(HttpErrorKind::Status, HttpStage::Request);
  error.number_ = code;
  return error;
}
HttpError HttpError::redirect_not_followed(long code, std::string location) {
  HttpError error(HttpErrorKind::RedirectNotFollowed, HttpStage::Request, std::move(location));
  error.number_ = code;
  return error;
}
HttpError HttpError::connect_timeout(std::chrono::milliseconds bound) {
  return HttpError(HttpErrorKind::ConnectTimeout, HttpStage::Request, describe_duration(bound));
}
HttpError HttpError::request_timeout(HttpStage stage, std::chrono::milliseconds bound) {
  return HttpError(HttpErrorKind::RequestTimeout, stage, describe_duration(bound));
}
HttpError HttpError::shared_timeout(HttpStage stage, std::chrono::milliseconds bound) {
  return HttpError(HttpErrorKind::SharedTimeout, stage, describe_duration(bound));
}
HttpError HttpError::body_too_large(std::size_t bound) {
  return HttpError(HttpErrorKind::BodyTooLarge, HttpStage::Body, describe_size(bound));
}
HttpError HttpError::headers_too_large(std::size_t bound) {
  return HttpError(HttpErrorKind::HeadersTooLarge, HttpStage::Request, describe_size(bound));
}

std::string HttpError::message() const {
  switch (kind_) {
    case HttpErrorKind::LibraryUnavailable:
      return "cannot load libcurl: " + detail_ + " (on Debian, install the package libcurl4)";
    case HttpErrorKind::InvalidToken:
      return "the bearer token contains a control character, which cannot be sent in a header";
    case HttpErrorKind::Transport:
      // The library's text may repeat part of the URL, which came from outside.
      return json::escape_for_display(detail_);
    case HttpErrorKind::Status:
      return "HTTP status " + std::to_string(number_);
    case HttpErrorKind::RedirectNotFollowed: {
      const std::string status = "HTTP status " + std::to_string(number_);
      if (detail_.empty()) return status + ": redirect not followed";
      return status + ": redirect to " + json::quoted(detail_) + " not followed";
    }
    case HttpErrorKind::ConnectTimeout:
      return "connection timed out after " + detail_;
    case HttpErrorKind::RequestTimeout:
      return "request took longer than " + detail_;
    case HttpErrorKind::SharedTimeout:
      return "requests took longer than " + detail_ + " together";
    case HttpErrorKind::BodyTooLarge:
      return "response body larger than " + detail_;
    case HttpErrorKind::HeadersTooLarge:
      return "response headers larger than " + detail_;
  }
  return {};
}

std::string url_for_display(std::string_view url) {
  return json::escape_for_display(without_password(url));
}

std::expected<std::string, HttpError> http_get(const std::string& url,
                                               std::string_view bearer_token,
                                               const HttpOptions& options) {
  const auto& api = curl_api(options.library_file);
  if (!api) return std::unexpected(HttpError::library_unavailable(api.error()));
  if (has_control_character(bearer_token)) return std::unexpected(HttpError::invalid_token());

  Request request(*api);
  if (request.handle() == nullptr) {
    return std::unexpected(
        HttpError::transport(HttpStage::Request, api->easy_strerror(CURLE_FAILED_INIT)));
  }
  std::string authorization = "Authorization: Bearer ";
  authorization += bearer_token;
  const bool header_added = request.add_header(authorization.c_str());
  tessil_crypto::wipe(authorization);
  if (!header_added) {
    return std::unexpected(
        HttpError::transport(HttpStage::Request, api->easy_strerror(CURLE_OUT_OF_MEMORY)));
  }

  Transfer transfer;
  transfer.max_body_bytes = options.limits.max_body_bytes;
  transfer.max_header_bytes = options.limits.max_header_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};
  if (const CURLcode code = configure(*api, request, url, options.limits, transfer, error_buffer);
      code != CURLE_OK) {
    return std::unexpected(HttpError::transport(HttpStage::Request, api->easy_strerror(code)));
  }

  const CURLcode code = api->easy_perform(request.handle());
  if (code == CURLE_OK || transfer.headers_done) {
    if (auto status = check_status(*api, request.handle(), bearer_token); !status) {
      return std::unexpected(std::move(status).error());
    }
  }
  if (code == CURLE_OK) return std::move(transfer.body);
  const HttpStage stage = transfer.headers_done ? HttpStage::Body : HttpStage::Request;
  // The library refuses a header line beyond its own bound as if memory had
  // run out; that bound is above ours.
  if (transfer.headers_too_large ||
      (code == CURLE_OUT_OF_MEMORY && transfer.header_bytes > 0 && !transfer.headers_done)) {
    return std::unexpected(HttpError::headers_too_large(options.limits.max_header_bytes));
  }
  if (transfer.body_too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(HttpError::body_too_large(options.limits.max_body_bytes));
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return std::unexpected(timeout_error(*api, request.handle(), stage, options.limits));
  }
  return std::unexpected(HttpError::transport(stage, describe(*api, code, error_buffer)));
}

}  // namespace corvanectl
