#include "corvane_contracts/workflow_template.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "json/document.hpp"
#include "json/writer.hpp"
#include "test_support/template_builder.hpp"

namespace corvane_contracts {
namespace {

using test_support::step_id;
using test_support::TemplateBuilder;

json::Result<WorkflowTemplate> read_tree(const std::string& text) {
  auto document = json::Document::parse(text);
  if (!document) return std::unexpected(document.error());
  return read_workflow_template(document->root());
}

// Reads `text` both ways, whole tree and streamed, and expects the same
// template or the same fault at the same place from each.
json::Result<WorkflowTemplate> parse(const std::string& text) {
  auto tree = read_tree(text);
  auto streamed = read_workflow_template_text(text);
  EXPECT_EQ(tree.has_value(), streamed.has_value()) << text;
  if (tree && streamed) {
    EXPECT_EQ(*tree, *streamed) << text;
  } else if (!tree && !streamed) {
    EXPECT_EQ(tree.error().message(), streamed.error().message()) << text;
  }
  return tree;
}

// The template text with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

const std::string kOneStep = TemplateBuilder().step(1).json();

TEST(WorkflowTemplateTest, ReadsEveryStepKindAndAdapter) {
  const std::string text =
      TemplateBuilder()
          .step(1, R"({"kind":"manual_task","title":"T","description_encrypted":[0,255]})")
          .step(2, test_support::approval(60), "high")
          .step(3, R"({"kind":"policy_check","action":"flow.start"})", "standard")
          .step(4, R"({"kind":"adapter_action","action":{"adapter":"incident_update",)"
                   R"("incident_reference":"INC-1","new_status":"open"}})")
          .step(5, test_support::timer(5))
          .step(6, test_support::branch("region"))
          .step(7, R"({"kind":"notification","subject":"done"})")
          .edge(1, 2)
          .edge(6, 7, "eu")
          .json();
  auto t = parse(text);
  ASSERT_TRUE(t.has_value()) << t.error().message();
  EXPECT_EQ(t->contract_version, 1);
  EXPECT_EQ(t->version, 7u);
  EXPECT_EQ(t->status, TemplateStatus::Published);
  ASSERT_EQ(t->steps.size(), 7u);
  EXPECT_EQ(std::get<ManualTask>(t->steps[0].kind),
            (ManualTask{"T", std::vector<std::uint8_t>{0, 255}}));
  EXPECT_EQ(std::get<Approval>(t->steps[1].kind), (Approval{"board", 60}));
  EXPECT_EQ(t->steps[1].risk, RiskLevel::High);
  EXPECT_EQ(std::get<PolicyCheck>(t->steps[2].kind).action, "flow.start");
  EXPECT_EQ(std::get<AdapterActionStep>(t->steps[3].kind).action,
            AdapterKind(IncidentUpdate{"INC-1", "open"}));
  EXPECT_EQ(std::get<Timer>(t->steps[4].kind).duration_seconds, 5);
  EXPECT_EQ(std::get<Branch>(t->steps[5].kind).fact, "region");
  EXPECT_EQ(std::get<Notification>(t->steps[6].kind).subject, "done");
  EXPECT_EQ(t->edges[0].when, std::nullopt);
  EXPECT_EQ(t->edges[1].when, "eu");
  EXPECT_EQ(t->steps[0].step_id.to_string(), step_id(1));
}

TEST(WorkflowTemplateTest, ReadsAndWritesEveryAdapterUnderItsOwnTag) {
  const struct {
    std::string json;
    AdapterKind adapter;
  } cases[] = {
      {R"({"adapter":"quarvis_finding_update","finding_reference":"F-1","new_status":"fixed"})",
       QuarvisFindingUpdate{"F-1", "fixed"}},
      {R"({"adapter":"lunnet_rollout_handoff","plan_reference":"P-1"})",
       LunnetRolloutHandoff{"P-1"}},
      {R"({"adapter":"brisen_access_handoff","request_reference":"R-1"})",
       BrisenAccessHandoff{"R-1"}},
      {R"({"adapter":"hollin_restore_handoff","restore_reference":"H-1"})",
       HollinRestoreHandoff{"H-1"}},
      {R"({"adapter":"incident_update","incident_reference":"INC-1","new_status":"open"})",
       IncidentUpdate{"INC-1", "open"}},
      {R"({"adapter":"ledger_evidence_export","evidence_kind":"audit"})",
       LedgerEvidenceExport{"audit"}},
      {R"({"adapter":"webhook_notification","endpoint_name":"ops"})", WebhookNotification{"ops"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto document = json::Document::parse(c.json);
    ASSERT_TRUE(document.has_value()) << document.error().message();
    auto adapter = read_adapter_kind(document->root());
    ASSERT_TRUE(adapter.has_value()) << adapter.error().message();
    EXPECT_EQ(*adapter, c.adapter);
    EXPECT_EQ(json::write_compact(to_json(c.adapter)), c.json);
  }
}

TEST(WorkflowTemplateTest, WritesFieldsInDeclarationOrderAndReadsItBack) {
  const std::string text = TemplateBuilder()
                               .step(1, test_support::manual_task("T"))
                               .step(2, test_support::branch("region"))
                               .edge(1, 2)
                               .edge(1, 2, "eu")
                               .json();
  auto t = parse(replaced(text, R"("to":")" + step_id(2) + R"("})",
                          R"("to":")" + step_id(2) + R"(","when":null})"));
  ASSERT_TRUE(t.has_value()) << t.error().message();
  const std::string written = json::write_compact(to_json(*t));
  EXPECT_EQ(written,
            R"({"contract_version":1,"template_id":"11111111-1111-4111-8111-111111111111",)"
            R"("tenant_id":"22222222-2222-4222-8222-222222222222",)"
            R"("workspace_id":"33333333-3333-4333-8333-333333333333","name":"Test flow",)"
            R"("description":"test template","version":7,"status":"published","steps":[)"
            R"({"step_id":")" + step_id(1) + R"(","name":"step 1","kind":{"kind":"manual_task",)"
            R"("title":"T","description_encrypted":null},"risk":"low"},)"
            R"({"step_id":")" + step_id(2) + R"(","name":"step 2","kind":{"kind":"branch",)"
            R"("fact":"region"},"risk":"low"}],"edges":[{"from":")" + step_id(1) +
            R"(","to":")" + step_id(2) + R"("},{"from":")" + step_id(1) + R"(","to":")" +
            step_id(2) + R"(","when":"eu"}],"created_at":"2026-01-02T03:04:05Z",)"
            R"("updated_at":"2026-01-02T03:04:05Z"})");
  auto again = parse(json::write_pretty(to_json(*t)));
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(*again, *t);
}

TEST(WorkflowTemplateTest, AcceptsLenientForms) {
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      {"unknown keys at every level",
       replaced(replaced(replaced(kOneStep, R"("version":7)", R"("comment":[1,{"x":2}],"version":7)"),
                         R"("title":"Do it")", R"("title":"Do it","note":"x")"),
                R"("risk":"low")", R"("risk":"low","extra":null)")},
      {"upper-case and unhyphenated ids",
       replaced(kOneStep, step_id(1), "00000000000040008000000000000001")},
      {"braced id", replaced(kOneStep, step_id(1), "{" + step_id(1) + "}")},
      {"negative expiry reads", TemplateBuilder().step(1, test_support::approval(-1)).json()},
      {"record as array",
       R"([1,"11111111-1111-4111-8111-111111111111","22222222-2222-4222-8222-222222222222",)"
       R"("33333333-3333-4333-8333-333333333333","n","d",1,"draft",)"
       R"([[")" + step_id(1) + R"(","s",{"kind":"timer","duration_seconds":1},"low"]],)"
       R"([[")" + step_id(1) + R"(",")" + step_id(1) + R"("]],)"
       R"("2026-01-02T03:04:05Z","2026-01-02T03:04:05Z"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto t = parse(c.text);
    ASSERT_TRUE(t.has_value()) << t.error().message();
    EXPECT_EQ(t->steps[0].step_id.to_string(), step_id(1));
  }
}

TEST(WorkflowTemplateTest, RejectsMalformedTemplatesWithPreciseMessages) {
  const std::string all_kinds =
      "expected one of `manual_task`, `approval`, `policy_check`, `adapter_action`, `timer`, "
      "`branch`, `notification`";
  const struct {
    const char* label;
    std::string text;
    std::string error;
  } cases[] = {
      {"key twice", replaced(kOneStep, R"("version":7)", R"("version":7,"version":8)"),
       "duplicate field `version`"},
      {"missing field", replaced(kOneStep, R"("description":"test template",)", ""),
       "missing field `description`"},
      {"missing kind tag", replaced(kOneStep, R"("kind":"manual_task",)", ""),
       "missing field `kind`"},
      {"unknown step kind", replaced(kOneStep, R"("manual_task")", R"("loop")"),
       "unknown variant `loop`, " + all_kinds},
      {"adapter keys beside the tag",
       TemplateBuilder()
           .step(1, R"({"kind":"adapter_action","adapter":"webhook_notification","endpoint_name":"x"})")
           .json(),
       "missing field `action`"},
      {"unknown adapter",
       TemplateBuilder().step(1, R"({"kind":"adapter_action","action":{"adapter":"ftp"}})").json(),
       "unknown variant `ftp`, expected one of `quarvis_finding_update`, "
       "`lunnet_rollout_handoff`, `brisen_access_handoff`, `hollin_restore_handoff`, "
       "`incident_update`, `ledger_evidence_export`, `webhook_notification`"},
      {"unknown status", TemplateBuilder().status("live").json(),
       "unknown variant `live`, expected one of `draft`, `testing`, `awaiting_approval`, "
       "`published`, `deprecated`, `revoked`"},
      {"unknown risk", replaced(kOneStep, R"("risk":"low")", R"("risk":"extreme")"),
       "unknown variant `extreme`, expected one of `low`, `standard`, `high`"},
      {"contract version too large",
       replaced(kOneStep, R"("contract_version":1)", R"("contract_version":70000)"),
       "invalid value: integer `70000`, expected u16"},
      {"negative version", replaced(kOneStep, R"("version":7)", R"("version":-1)"),
       "invalid value: integer `-1`, expected u64"},
      {"fraction for an integer", replaced(kOneStep, R"("version":7)", R"("version":1.5)"),
       "invalid type: floating point `1.5`, expected u64"},
      {"number for text", replaced(kOneStep, R"("name":"Test flow")", R"("name":5)"),
       "invalid type: integer `5`, expected a string"},
      {"description bytes out of range",
       TemplateBuilder()
           .step(1, R"({"kind":"manual_task","title":"T","description_encrypted":[256]})")
           .json(),
       "invalid value: integer `256`, expected u8"},
      {"short template array", R"([1,"11111111-1111-4111-8111-111111111111"])",
       "invalid length 2, expected struct WorkflowTemplate with 12 elements"},
      {"short step array",
       replaced(kOneStep, R"("steps":[)", R"("steps":[[")" + step_id(1) + R"(","step 1"],)"),
       "invalid length 2, expected struct StepDefinition with 4 elements"},
      {"template not an object", R"("template")",
       "invalid type: string \"template\", expected struct WorkflowTemplate"},
      {"bad timestamp",
       replaced(kOneStep, R"("created_at":"2026-01-02T03:04:05Z")", R"("created_at":"yesterday")"),
       "validation failed: invalid RFC 3339 timestamp \"yesterday\": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto t = parse(c.text);
    ASSERT_FALSE(t.has_value());
    if (std::string_view(c.label) == "bad timestamp") {
      EXPECT_TRUE(t.error().text().starts_with(c.error)) << t.error().text();
    } else {
      EXPECT_EQ(t.error().text(), c.error);
    }
  }
}

TEST(WorkflowTemplateTest, ErrorsEndWithThePositionOfTheFault) {
  const std::string text = "{\n  \"version\": 1,\n  \"version\": -1\n}";
  auto t = parse(text);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().message(), "duplicate field `version` at line 3 column 3");

  // An instant before year 0 in UTC has no text form to be written back in.
  const std::string early = replaced(kOneStep, R"("created_at":"2026-01-02T03:04:05Z")",
                                     R"("created_at":"0000-01-01T00:00:00+00:01")");
  auto before_year_zero = parse(early);
  ASSERT_FALSE(before_year_zero.has_value());
  EXPECT_EQ(before_year_zero.error().message(),
            "validation failed: invalid RFC 3339 timestamp \"0000-01-01T00:00:00+00:01\": year was "
            "not in range at line 1 column " +
                std::to_string(early.find("\"0000-") + 1));

  auto bad_id = parse(replaced(kOneStep, step_id(1), "not-a-uuid"));
  ASSERT_FALSE(bad_id.has_value());
  EXPECT_TRUE(bad_id.error().text().starts_with("UUID parsing failed: ")) << bad_id.error().text();
}

// The streamed reader meets faults in document order but must report the one
// the whole-tree reader reports: a syntax fault anywhere first, then the
// record's own faults (repeated keys before any field), then the fields in
// declaration order.
TEST(WorkflowTemplateTest, StreamedReadingReportsTheFaultTheTreeReadingReports) {
  const std::string bad_step = replaced(kOneStep, R"("risk":"low")", R"("risk":"extreme")");
  const std::string bad_step_and_edge =
      replaced(TemplateBuilder().step(1).step(2).edge(1, 2).json(), R"("risk":"low")",
               R"("risk":0)");
  const struct {
    const char* label;
    std::string text;
    std::string error;
  } cases[] = {
      {"syntax fault after a bad step", bad_step.substr(0, bad_step.size() - 1),
       "EOF while parsing an object at line 1 column " + std::to_string(bad_step.size())},
      {"repeated key after a bad step", replaced(bad_step, "{", R"({"steps":[],)"),
       "duplicate field `steps`"},
      {"earlier field after a bad step",
       replaced(replaced(bad_step, R"("contract_version":1,)", ""), R"("edges")",
                R"("contract_version":"one","edges")"),
       "invalid type: string \"one\", expected u16"},
      {"bad step before a bad edge",
       replaced(bad_step_and_edge, R"("to":")", R"("to":"x)"), "invalid type: integer `0`"},
      {"steps not an array", replaced(kOneStep, R"("steps":[)", R"("steps":{},"unused":[)"),
       "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto t = parse(c.text);
    ASSERT_FALSE(t.has_value());
    EXPECT_TRUE(t.error().message().starts_with(c.error)) << t.error().message();
  }

  // Only the arrays of the root object stream; the same keys deeper are plain.
  const std::string nested =
      replaced(kOneStep, R"("kind":"manual_task",)", R"("kind":"manual_task","steps":[1],)");
  EXPECT_TRUE(parse(nested).has_value());

  // Enough steps and edges to fill several of the collector's chunks.
  TemplateBuilder many;
  for (int n = 1; n <= 1000; ++n) many.step(n).edge(n, n + 1);
  const auto read = parse(many.json());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->steps.size(), 1000u);
  EXPECT_EQ(read->steps.back().step_id.to_string(), step_id(1000));

  // Steps too large for one block of the reader's tree, one after another:
  // each is dropped before the next, which reuses the blocks.
  std::string bytes = "[0";
  for (int i = 1; i < 70000; ++i) bytes += ",7";
  bytes += "]";
  const std::string large_step =
      R"({"kind":"manual_task","title":"T","description_encrypted":)" + bytes + "}";
  const auto large = parse(TemplateBuilder().step(1, large_step).step(2).step(3, large_step)
                               .step(4).edge(1, 2).json());
  ASSERT_TRUE(large.has_value());
  EXPECT_EQ(std::get<ManualTask>(large->steps[2].kind).description_encrypted->size(), 70000u);
}

// Every integer field reads its type's whole range, and the reader refuses
// one past either end: an unsigned field a negative number, a signed 64-bit
// field a number beyond it, which reads as floating point.
TEST(WorkflowTemplateTest, IntegerFieldsTakeTheirWholeRangeAndNothingPast) {
  const std::string approval_step = TemplateBuilder().step(1, test_support::approval(1)).json();
  const std::string timer_step = TemplateBuilder().step(1, test_support::timer(1)).json();
  const struct {
    const char* field;
    std::string text;  // the template with "@" where the number goes
    std::function<std::string(const WorkflowTemplate&)> read_back;
  } fields[] = {
      {"contract_version", replaced(kOneStep, R"("contract_version":1)", R"("contract_version":@)"),
       [](const WorkflowTemplate& t) { return std::to_string(t.contract_version); }},
      {"version", replaced(kOneStep, R"("version":7)", R"("version":@)"),
       [](const WorkflowTemplate& t) { return std::to_string(t.version); }},
      {"expires_in_seconds",
       replaced(approval_step, R"("expires_in_seconds":1)", R"("expires_in_seconds":@)"),
       [](const WorkflowTemplate& t) {
         return std::to_string(std::get<Approval>(t.steps[0].kind).expires_in_seconds);
       }},
      {"duration_seconds",
       replaced(timer_step, R"("duration_seconds":1)", R"("duration_seconds":@)"),
       [](const WorkflowTemplate& t) {
         return std::to_string(std::get<Timer>(t.steps[0].kind).duration_seconds);
       }},
  };
  const struct {
    const char* field;
    std::string number;
    std::string error;  // empty: reads back as written
  } cases[] = {
      {"contract_version", "0", ""},
      {"contract_version", "65535", ""},
      {"contract_version", "-1", "invalid value: integer `-1`, expected u16"},
      {"contract_version", "65536", "invalid value: integer `65536`, expected u16"},
      {"version", "0", ""},
      {"version", "18446744073709551615", ""},
      {"version", "-1", "invalid value: integer `-1`, expected u64"},
      {"version", "18446744073709551616",
       "invalid type: floating point `18446744073709551616`, expected u64"},
      {"expires_in_seconds", "-9223372036854775808", ""},
      {"expires_in_seconds", "9223372036854775807", ""},
      {"expires_in_seconds", "-9223372036854775809",
       "invalid type: floating point `-9223372036854775809`, expected i64"},
      {"expires_in_seconds", "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"duration_seconds", "-9223372036854775808", ""},
      {"duration_seconds", "9223372036854775807", ""},
      {"duration_seconds", "-9223372036854775809",
       "invalid type: floating point `-9223372036854775809`, expected i64"},
      {"duration_seconds", "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.number);
    const auto& field = *std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) {
      return std::string_view(f.field) == c.field;
    });
    auto t = parse(replaced(field.text, "@", c.number));
    if (c.error.empty()) {
      ASSERT_TRUE(t.has_value()) << t.error().message();
      EXPECT_EQ(field.read_back(*t), c.number);
      // And it writes back as read.
      auto again = parse(json::write_compact(to_json(*t)));
      ASSERT_TRUE(again.has_value()) << again.error().message();
      EXPECT_EQ(*again, *t);
    } else {
      ASSERT_FALSE(t.has_value());
      EXPECT_EQ(t.error().text(), c.error);
    }
  }
}

}  // namespace
}  // namespace corvane_contracts
