#include "http_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "test_support/curl_spy.hpp"
#include "test_support/local_http_server.hpp"
#include "test_support/raw_tcp_server.hpp"

namespace corvanectl {
namespace {

using std::chrono::milliseconds;
using test_support::AfterReply;
using test_support::CannedResponse;
using test_support::Delivery;
using test_support::LocalHttpServer;
using test_support::RawSocket;
using test_support::ScriptedServer;

constexpr std::string_view kToken = "tok-3f9a1c";

// Short bounds, so a test that waits for one waits half a second.
HttpOptions short_bounds() {
  HttpOptions options;
  options.limits.connect_timeout = milliseconds(500);
  options.limits.request_timeout = milliseconds(500);
  return options;
}

TEST(HttpErrorTest, ShowsEachKindWithItsFixedText) {
  const HttpLimits defaults;
  const struct {
    HttpError error;
    HttpErrorKind kind;
    HttpStage stage;
    std::string message;
  } cases[] = {
      {HttpError::library_unavailable("libcurl.so.4: cannot open shared object file"),
       HttpErrorKind::LibraryUnavailable, HttpStage::Request,
       "cannot load libcurl: libcurl.so.4: cannot open shared object file (on Debian, install the "
       "package libcurl4)"},
      {HttpError::invalid_token(), HttpErrorKind::InvalidToken, HttpStage::Request,
       "the bearer token contains a control character, which cannot be sent in a header"},
      {HttpError::transport(HttpStage::Body, "transfer closed"), HttpErrorKind::Transport,
       HttpStage::Body, "transfer closed"},
      {HttpError::transport(HttpStage::Request, "Could not resolve host: a\n\x1b[2Jb\u202e"),
       HttpErrorKind::Transport, HttpStage::Request,
       "Could not resolve host: a\\n\\u{1b}[2Jb\\u{202e}"},
      {HttpError::status(404), HttpErrorKind::Status, HttpStage::Request, "HTTP status 404"},
      {HttpError::redirect_not_followed(301, "https://example.test/\n"),
       HttpErrorKind::RedirectNotFollowed, HttpStage::Request,
       "HTTP status 301: redirect to \"https://example.test/\\n\" not followed"},
      {HttpError::redirect_not_followed(304, ""), HttpErrorKind::RedirectNotFollowed,
       HttpStage::Request, "HTTP status 304: redirect not followed"},
      {HttpError::connect_timeout(defaults.connect_timeout), HttpErrorKind::ConnectTimeout,
       HttpStage::Request, "connection timed out after 10 s"},
      {HttpError::request_timeout(HttpStage::Request, defaults.request_timeout),
       HttpErrorKind::RequestTimeout, HttpStage::Request, "request took longer than 60 s"},
      {HttpError::request_timeout(HttpStage::Body, milliseconds(1500)),
       HttpErrorKind::RequestTimeout, HttpStage::Body, "request took longer than 1500 ms"},
      {HttpError::shared_timeout(HttpStage::Request, defaults.request_timeout),
       HttpErrorKind::SharedTimeout, HttpStage::Request, "requests took longer than 60 s together"},
      {HttpError::body_too_large(defaults.max_body_bytes), HttpErrorKind::BodyTooLarge,
       HttpStage::Body, "response body larger than 16 MiB"},
      {HttpError::body_too_large(2048), HttpErrorKind::BodyTooLarge, HttpStage::Body,
       "response body larger than 2 KiB"},
      {HttpError::body_too_large(1000), HttpErrorKind::BodyTooLarge, HttpStage::Body,
       "response body larger than 1000 bytes"},
      {HttpError::headers_too_large(defaults.max_header_bytes), HttpErrorKind::HeadersTooLarge,
       HttpStage::Request, "response headers larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.stage(), c.stage);
    EXPECT_EQ(c.error.message(), c.message);
  }
}

TEST(UrlForDisplayTest, HidesThePasswordAndEscapesTheRest) {
  const struct {
    std::string url;
    std::string shown;
  } cases[] = {
      {"http://ops:hunter2@host/", "http://ops:***@host/"},
      {"https://ops:hunter2@host:8443/v1/trust-keys", "https://ops:***@host:8443/v1/trust-keys"},
      {"http://ops:@host", "http://ops:***@host"},
      {"http://:hunter2@host", "http://:***@host"},
      {"http://ops:hun@ter2@host?x", "http://ops:***@host?x"},
      {"ops:hunter2@host:8090/", "ops:***@host:8090/"},
      {"HTTP+x-1.y://ops:hunter2@host", "HTTP+x-1.y://ops:***@host"},
      {"http://ops@host/", "http://ops@host/"},
      {"http://host:8090/", "http://host:8090/"},
      {"http://host/a:b@c", "http://host/a:b@c"},
      {"http://host?next=a:b@c", "http://host?next=a:b@c"},
      {"http://host#a:b@c", "http://host#a:b@c"},
      {"", ""},
      {"http://ops:hunter2@ho\nst/\x1b[2J", "http://ops:***@ho\\nst/\\u{1b}[2J"},
      {"http://host/\u202e/\u009b", "http://host/\\u{202e}/\\u{9b}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_for_display(c.url), c.shown);
  }
}

TEST(HttpGetTest, ReturnsTheBodyAndSendsOnlyTheLibraryHeadersAndTheToken) {
  LocalHttpServer server;
  server.respond("/v1/doc?x=1", CannedResponse{200, R"({"data":[]})"});

  const auto body = http_get(server.url() + "/v1/doc?x=1", kToken);
  ASSERT_TRUE(body.has_value()) << body.error().message();
  EXPECT_EQ(*body, R"({"data":[]})");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v1/doc?x=1");
  const std::vector<std::pair<std::string, std::string>> expected_headers = {
      {"Accept", "*/*"},
      {"Authorization", "Bearer " + std::string(kToken)},
      {"Host", "127.0.0.1:" + std::to_string(server.port())},
  };
  EXPECT_EQ(requests[0].headers, expected_headers);
}

TEST(HttpGetTest, AcceptsABodyOfExactlyTheLimit) {
  LocalHttpServer server;
  const std::string body(1024, 'x');
  server.respond("/plain", CannedResponse{200, body});
  server.respond("/chunked", CannedResponse{200, body, {}, Delivery::Chunked});
  HttpOptions options;
  options.limits.max_body_bytes = 1024;
  for (const std::string target : {"/plain", "/chunked"}) {
    SCOPED_TRACE(target);
    const auto received = http_get(server.url() + target, kToken, options);
    ASSERT_TRUE(received.has_value()) << received.error().message();
    EXPECT_EQ(*received, body);
  }
}

TEST(HttpGetTest, RefusesResponsesItDoesNotHandOn) {
  LocalHttpServer server;
  const std::string over_one_kib(1025, 'x');
  const std::string over_default_limit(HttpLimits{}.max_body_bytes + 1, 'x');
  server.respond("/refused", CannedResponse{400, "bad request"});
  server.respond("/missing", CannedResponse{404, "not here"});
  server.respond("/broken", CannedResponse{500, ""});
  server.respond("/missing-and-large", CannedResponse{404, over_one_kib, {}, Delivery::Chunked});
  server.respond("/moved", CannedResponse{302, "", {{"Location", "/elsewhere"}}});
  server.respond("/moved-to-login",
                 CannedResponse{302, "", {{"Location", "/login?t=" + std::string(kToken)}}});
  // The token percent-encoded, in the query, the fragment or the path.
  server.respond("/moved-to-encoded-login",
                 CannedResponse{302, "", {{"Location", "/login?t=%74%6F%6b-3f9a1c&next=%2F"}}});
  server.respond("/moved-to-fragment",
                 CannedResponse{302, "", {{"Location", "/login#t=tok%2D3f9a1c"}}});
  server.respond("/moved-to-token-path",
                 CannedResponse{302, "", {{"Location", "/sessions/%74ok-3f9a1c/start"}}});
  server.respond("/moved-nowhere", CannedResponse{307, ""});
  server.respond("/elsewhere", CannedResponse{200, "the other document"});
  server.respond("/large", CannedResponse{200, over_one_kib});
  server.respond("/large-chunked", CannedResponse{200, over_one_kib, {}, Delivery::Chunked});
  server.respond("/over-default", CannedResponse{200, over_default_limit, {}, Delivery::Chunked});
  // One header line beyond what the HTTP library takes, and many short ones.
  server.respond("/long-header-line",
                 CannedResponse{200, "{}", {{"X-Padding", std::string(1024 * 1024, 'x')}}});
  std::vector<std::pair<std::string, std::string>> many_headers;
  for (int i = 0; i < 1000; ++i) {
    many_headers.emplace_back("X-Padding-" + std::to_string(i), std::string(100, 'x'));
  }
  server.respond("/many-headers", CannedResponse{200, "{}", many_headers});

  HttpOptions one_kib;
  one_kib.limits.max_body_bytes = 1024;
  const struct {
    std::string target;
    HttpOptions options;
    HttpErrorKind kind;
    HttpStage stage;
    std::string message;
  } cases[] = {
      {"/refused", {}, HttpErrorKind::Status, HttpStage::Request, "HTTP status 400"},
      {"/missing", {}, HttpErrorKind::Status, HttpStage::Request, "HTTP status 404"},
      {"/broken", {}, HttpErrorKind::Status, HttpStage::Request, "HTTP status 500"},
      {"/missing-and-large", one_kib, HttpErrorKind::Status, HttpStage::Request, "HTTP status 404"},
      {"/moved",
       {},
       HttpErrorKind::RedirectNotFollowed,
       HttpStage::Request,
       "HTTP status 302: redirect to \"" + server.url() + "/elsewhere\" not followed"},
      {"/moved-to-login",
       {},
       HttpErrorKind::RedirectNotFollowed,
       HttpStage::Request,
       "HTTP status 302: redirect not followed"},
      {"/moved-to-encoded-login",
       {},
       HttpErrorKind::RedirectNotFollowed,
       HttpStage::Request,
       "HTTP status 302: redirect to \"" + server.url() + "/login\" not followed"},
      {"/moved-to-fragment",
       {},
       HttpErrorKind::RedirectNotFollowed,
       HttpStage::Request,
       "HTTP status 302: redirect to \"" + server.url() + "/login\" not followed"},
      {"/moved-to-token-path",
       {},
       HttpErrorKind::RedirectNotFollowed,
       HttpStage::Request,
       "HTTP status 302: redirect not followed"},
      {"/moved-nowhere",
       {},
       HttpErrorKind::RedirectNotFollowed,
       HttpStage::Request,
       "HTTP status 307: redirect not followed"},
      {"/large", one_kib, HttpErrorKind::BodyTooLarge, HttpStage::Body,
       "response body larger than 1 KiB"},
      {"/large-chunked", one_kib, HttpErrorKind::BodyTooLarge, HttpStage::Body,
       "response body larger than 1 KiB"},
      {"/over-default",
       {},
       HttpErrorKind::BodyTooLarge,
       HttpStage::Body,
       "response body larger than 16 MiB"},
      {"/long-header-line",
       {},
       HttpErrorKind::HeadersTooLarge,
       HttpStage::Request,
       "response headers larger than 64 KiB"},
      {"/many-headers",
       {},
       HttpErrorKind::HeadersTooLarge,
       HttpStage::Request,
       "response headers larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto body = http_get(server.url() + c.target, kToken, c.options);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().kind(), c.kind);
    EXPECT_EQ(body.error().stage(), c.stage);
    EXPECT_EQ(body.error().message(), c.message);
  }

  // The redirect was reported, not followed.
  for (const auto& request : server.requests()) EXPECT_NE(request.target, "/elsewhere");
}

// The bound counts the status line and every header line, line breaks and the
// blank line that ends them included.
TEST(HttpGetTest, AcceptsHeadersOfExactlyTheLimit) {
  HttpOptions options;
  options.limits.max_header_bytes = 1024;
  const auto reply = [](std::size_t header_bytes) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Padding: ";
    const std::string tail = "\r\n\r\n";
    return head + std::string(header_bytes - head.size() - tail.size(), 'x') + tail + "{}";
  };
  ScriptedServer at_the_limit(reply(1024), AfterReply::HangUp);
  const auto body = http_get(at_the_limit.url(), kToken, options);
  ASSERT_TRUE(body.has_value()) << body.error().message();
  EXPECT_EQ(*body, "{}");

  ScriptedServer over_the_limit(reply(1025), AfterReply::HangUp);
  const auto refused = http_get(over_the_limit.url(), kToken, options);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), HttpErrorKind::HeadersTooLarge);
  EXPECT_EQ(refused.error().message(), "response headers larger than 1 KiB");
}

TEST(HttpGetTest, NamesTheBoundATimedOutRequestHit) {
  RawSocket never_answers;
  never_answers.listen(8);
  RawSocket queue_full;
  queue_full.fill_queue();
  ScriptedServer stalls_in_body("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc",
                                AfterReply::WaitForTheClient);

  const struct {
    std::string label;
    std::string url;
    HttpErrorKind kind;
    HttpStage stage;
    std::string message;
  } cases[] = {
      {"accepted, never answered", never_answers.url(), HttpErrorKind::RequestTimeout,
       HttpStage::Request, "request took longer than 500 ms"},
      {"never connected", queue_full.url(), HttpErrorKind::ConnectTimeout, HttpStage::Request,
       "connection timed out after 500 ms"},
      {"stalled in the body", stalls_in_body.url(), HttpErrorKind::RequestTimeout, HttpStage::Body,
       "request took longer than 500 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto body = http_get(c.url, kToken, short_bounds());
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().kind(), c.kind);
    EXPECT_EQ(body.error().stage(), c.stage);
    EXPECT_EQ(body.error().message(), c.message);
  }
}

// The texts of these failures are the HTTP library's own; what the client
// promises is their kind and stage, and that the token is not among them.
TEST(HttpGetTest, ReportsTransportFailuresInTheLibrarysWords) {
  RawSocket refuses;  // bound, not listening
  ScriptedServer closes_in_body("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc",
                                AfterReply::HangUp);

  const struct {
    std::string label;
    std::string url;
    HttpStage stage;
  } cases[] = {
      {"connection refused", refuses.url(), HttpStage::Request},
      {"closed in the body", closes_in_body.url(), HttpStage::Body},
      {"not http", "file:///etc/hostname", HttpStage::Request},
      {"not a URL", "http://[::1", HttpStage::Request},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto body = http_get(c.url, kToken, short_bounds());
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().kind(), HttpErrorKind::Transport);
    EXPECT_EQ(body.error().stage(), c.stage);
    EXPECT_FALSE(body.error().message().empty());
    EXPECT_EQ(body.error().message().find(kToken), std::string::npos) << body.error().message();
  }
}

// The header list that carries the token is the client's to free, and by the
// time it hands the list back to the library, after the request, the token's
// line holds zeros, whatever the request's outcome.
TEST(HttpGetTest, WipesTheBearerHeaderAfterTheRequest) {
  LocalHttpServer server;
  server.respond("/doc", CannedResponse{200, "{}"});
  HttpOptions options;
  options.library_file = CURL_SPY_PATH;
  const std::string authorization = "Authorization: Bearer " + std::string(kToken);
  for (const std::string target : {"/doc", "/missing"}) {
    SCOPED_TRACE(target);
    const std::size_t before = test_support::freed_header_lines(CURL_SPY_PATH).size();
    const auto body = http_get(server.url() + target, kToken, options);
    EXPECT_EQ(body.has_value(), target == "/doc") << (body ? *body : body.error().message());
    const auto freed = test_support::freed_header_lines(CURL_SPY_PATH);
    const auto sent = std::find_if(freed.begin() + static_cast<std::ptrdiff_t>(before), freed.end(),
                                   [&](const auto& line) { return line.text == authorization; });
    ASSERT_NE(sent, freed.end());
    EXPECT_TRUE(sent->wiped);
  }
  // The spy was the library the requests went through.
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(HttpGetTest, RefusesATokenThatWouldEndTheHeaderLine) {
  LocalHttpServer server;
  const std::string tokens[] = {"tok\r\nX-Injected: 1", "tok\n", std::string("tok\0x", 5)};
  for (const std::string& token : tokens) {
    const auto body = http_get(server.url() + "/", token);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().message(),
              "the bearer token contains a control character, which cannot be sent in a header");
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpGetTest, SaysWhichPackageProvidesAMissingLibrary) {
  HttpOptions options;
  options.library_file = "libcurl-absent.so.4";
  const auto body = http_get("http://127.0.0.1:1/", kToken, options);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().kind(), HttpErrorKind::LibraryUnavailable);
  EXPECT_EQ(body.error().message(),
            "cannot load libcurl: libcurl-absent.so.4: cannot open shared object file: No such "
            "file or directory (on Debian, install the package libcurl4)");
}

}  // namespace
}  // namespace corvanectl
