// A local policy service for demonstrations: it signs one ruleset into a policy
// bundle and serves it, with the key that verifies it, on 127.0.0.1 until it
// is told to stop.
//
//   policy_service_fixture --ruleset RULESET.json --seed SEED_HEX_FILE
//       --scope SCOPE --port-file FILE [--key-status STATUS]
//
// It answers GET /v1/trust-keys and GET /v1/scopes/{SCOPE}/ruleset, anything
// else with 404. Once it listens it writes "http://127.0.0.1:{port}" to the
// port file, whole or not at all, so a script may poll for it. It writes
// nothing else and logs no request, so a bearer token it receives goes
// nowhere. SIGTERM or SIGINT stop it with exit status 0.

#include <httplib.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "files.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "seed_file.hpp"
#include "test_support/policy_bundles.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_crypto/hex.hpp"
#include "tessil_crypto/key_status.hpp"
#include "tessil_policy/ruleset.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: policy_service_fixture --ruleset RULESET.json --seed SEED_HEX_FILE --scope SCOPE "
    "--port-file FILE [--key-status active|rotating|deprecated|revoked|compromised|destroyed]";

// The one key the service publishes and signs with. Fixed, so the demo's
// output is the same on every run.
constexpr std::string_view kKeyId = "5e0c2a97-41d8-4b6f-8c3e-a2f19d7b6041";

struct Options {
  std::string ruleset;
  std::string seed;
  std::string scope;
  std::string port_file;
  tessil_crypto::KeyStatus key_status = tessil_crypto::KeyStatus::Active;
};

std::expected<Options, std::string> parse_options(int argc, char** argv) {
  std::map<std::string, std::string> values;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name != "--ruleset" && name != "--seed" && name != "--scope" && name != "--port-file" &&
        name != "--key-status") {
      return std::unexpected("unknown argument " + name);
    }
    if (i + 1 >= argc) return std::unexpected(name + " needs a value");
    if (!values.emplace(name, argv[i + 1]).second) return std::unexpected(name + " given twice");
  }
  Options options;
  for (auto [name, field] : {std::pair{"--ruleset", &options.ruleset},
                             std::pair{"--seed", &options.seed},
                             std::pair{"--scope", &options.scope},
                             std::pair{"--port-file", &options.port_file}}) {
    const auto found = values.find(name);
    if (found == values.end()) return std::unexpected(std::string(name) + " is required");
    *field = found->second;
  }
  if (const auto found = values.find("--key-status"); found != values.end()) {
    const auto status = tessil_crypto::kKeyStatusNames.find(found->second);
    if (!status) return std::unexpected("unknown key status " + found->second);
    options.key_status = *status;
  }
  return options;
}

struct Documents {
  std::string trust_keys;
  std::string ruleset;
};

// The two response bodies, made once: the service serves the same bundle to
// every client.
std::expected<Documents, std::string> make_documents(const Options& options) {
  auto text = corvanectl::read_file(options.ruleset, corvanectl::kDocumentLimit);
  if (!text) return std::unexpected(text.error().message());
  auto ruleset = json::read_document(std::move(*text), tessil_policy::read_policy_ruleset);
  if (!ruleset) return std::unexpected(options.ruleset + ": " + ruleset.error().message());
  const auto key = corvanectl::read_seed_file(options.seed);
  if (!key) return std::unexpected("seed: " + key.error());

  const auto key_id = tessil_contracts::KeyId::parse(kKeyId).value();
  const std::uint64_t version = ruleset->version;
  auto bundle = test_support::sign_policy_bundle(*key, key_id, std::move(*ruleset));
  if (!bundle) return std::unexpected("signing the bundle: " + bundle.error().message());

  json::Object entry;
  entry.add("key_id", std::string(kKeyId));
  entry.add("verifying_key_hex", tessil_crypto::to_hex(key->verifying_key().bytes()));
  entry.add("status", tessil_crypto::kKeyStatusNames.to_json(options.key_status));
  json::Object trust_keys;
  trust_keys.add("data", json::Array{json::Value(std::move(entry))});

  json::Object record;
  record.add("pack_name", std::string(test_support::kPolicyBundlePackName));
  record.add("version", json::Value::unsigned_integer(version));
  record.add("bundle", bundle->to_json());
  json::Object response;
  response.add("data", std::move(record));

  return Documents{json::write_compact(json::Value(std::move(trust_keys))),
                   json::write_compact(json::Value(std::move(response)))};
}

int serve(const Options& options, const Documents& documents) {
  // The signals are taken by sigwait below, never by a handler: stopping the
  // server is not something a handler may do.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  httplib::Server server;
  const std::string ruleset_target = "/v1/scopes/" + options.scope + "/ruleset";
  server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    if (request.target == "/v1/trust-keys") {
      response.set_content(documents.trust_keys, "application/json");
    } else if (request.target == ruleset_target) {
      response.set_content(documents.ruleset, "application/json");
    } else {
      response.status = 404;
      response.set_content("{}", "application/json");
    }
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "policy_service_fixture: cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::thread thread([&] { server.listen_after_bind(); });
  // A stop() that came before the server runs would be lost.
  while (!server.is_running()) std::this_thread::yield();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  if (auto written = corvanectl::write_file(options.port_file, url, corvanectl::FileMode::Keep);
      !written) {
    std::fprintf(stderr, "policy_service_fixture: %s\n", written.error().message().c_str());
    server.stop();
    thread.join();
    return 1;
  }
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.stop();
  thread.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "policy_service_fixture: %s\n%s\n", options.error().c_str(),
                 kUsage.data());
    return 2;
  }
  const auto documents = make_documents(*options);
  if (!documents) {
    std::fprintf(stderr, "policy_service_fixture: %s\n", documents.error().c_str());
    return 1;
  }
  return serve(*options, *documents);
}
