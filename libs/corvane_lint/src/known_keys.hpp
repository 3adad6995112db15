#pragma once
// Unknown keys: the readers ignore keys they do not know, so a misspelt
// optional key (an edge's `when`, a rule's `facts`) silently drops what it
// was meant to say. Every key is held against the keys the reader of its
// record knows.

#include "findings.hpp"

namespace corvane_lint {

// REQUIRES: the document at each place read as its kind, so every record is
// where its reader found it.
void check_template_keys(const Place& root, Findings& findings);
void check_ruleset_keys(const Place& root, Findings& findings);
// The envelope's own keys; its payload is left to the checks of its kind.
void check_envelope_keys(const Place& root, Findings& findings);

}  // namespace corvane_lint
