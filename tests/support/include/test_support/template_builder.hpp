#pragma once
// Template JSON texts for tests, built from a compact description so each test
// shows only the steps and edges it is about.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A fixed step id; ids order like their numbers.
inline std::string step_id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return text;
}

inline std::string manual_task(const std::string& title = "Do it") {
  return R"({"kind":"manual_task","title":")" + title + R"("})";
}
inline std::string timer(long long seconds) {
  return R"({"kind":"timer","duration_seconds":)" + std::to_string(seconds) + "}";
}
inline std::string approval(long long seconds) {
  return R"({"kind":"approval","approval_type":"board","expires_in_seconds":)" +
         std::to_string(seconds) + "}";
}
inline std::string branch(const std::string& fact) {
  return R"({"kind":"branch","fact":")" + fact + R"("})";
}
inline std::string policy_check(const std::string& action) {
  return R"({"kind":"policy_check","action":")" + action + R"("})";
}
inline std::string adapter_action(const std::string& plan = "plan-7") {
  return R"({"kind":"adapter_action","action":{"adapter":"lunnet_rollout_handoff","plan_reference":")" +
         plan + R"("}})";
}
inline std::string notification(const std::string& subject = "ops") {
  return R"({"kind":"notification","subject":")" + subject + R"("})";
}

class TemplateBuilder {
 public:
  TemplateBuilder& status(std::string value) {
    status_ = std::move(value);
    return *this;
  }
  TemplateBuilder& name(std::string value) {
    name_ = std::move(value);
    return *this;
  }
  TemplateBuilder& step(int n, const std::string& kind = manual_task(),
                        const std::string& risk = "low") {
    steps_.push_back(R"({"step_id":")" + step_id(n) + R"(","name":"step )" + std::to_string(n) +
                     R"(","kind":)" + kind + R"(,"risk":")" + risk + R"("})");
    return *this;
  }
  TemplateBuilder& edge(int from, int to, std::optional<std::string> when = std::nullopt) {
    std::string edge = R"({"from":")" + step_id(from) + R"(","to":")" + step_id(to) + '"';
    if (when) edge += R"(,"when":")" + *when + '"';
    edges_.push_back(edge + "}");
    return *this;
  }

  std::string json() const {
    return R"({"contract_version":1,"template_id":"11111111-1111-4111-8111-111111111111",)"
           R"("tenant_id":"22222222-2222-4222-8222-222222222222",)"
           R"("workspace_id":"33333333-3333-4333-8333-333333333333",)"
           R"("name":")" + name_ + R"(","description":"test template","version":7,)"
           R"("status":")" + status_ + R"(","steps":[)" + join(steps_) + R"(],"edges":[)" +
           join(edges_) +
           R"(],"created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"})";
  }

 private:
  static std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? "," : "") + parts[i];
    return out;
  }

  std::string status_ = "published";
  std::string name_ = "Test flow";
  std::vector<std::string> steps_;
  std::vector<std::string> edges_;
};

}  // namespace test_support
