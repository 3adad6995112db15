/*
 * Declares the repeatable --fact option on a command and turns the option strings it collects into
 * facts, with each name and value composed.
 */
#include "facts.hpp"

#include <string_view>

#include "json/compose.hpp"
#include "json/quoted.hpp"

namespace corvanectl {

std::expected<corvane_contracts::Facts, std::string> parse_facts(
    const std::vector<std::string>& options) {
  corvane_contracts::Facts facts;
  for (const std::string& option : options) {
    // Only the first '=' splits, so "a=b=c" gives name "a" and value "b=c"; "=x" gives an empty
    // name.
    const std::size_t equals = option.find('=');
    if (equals == std::string::npos) {
      return std::unexpected("--fact expects key=value, got " + json::escape_for_display(option));
    }
    const std::string_view text(option);
    // insert_or_assign lets a repeated name keep its last value.
    facts.insert_or_assign(json::compose(text.substr(0, equals)),
                           json::compose(text.substr(equals + 1)));
  }
  return facts;
}

void declare_fact_option(CommandDeclaration& command, std::vector<std::string>& facts) {
  command
      .add_text_option("--fact", facts,
                       "Instance fact, repeatable: `--fact key=value`. Branches switch on these "
                       "and policy rules can condition on them")
      .type_name("KEY=VALUE")
      .no_extra_args();
}

}  // namespace corvanectl
