#pragma once
// Saved instances: an instance written to a file between calls of the engine,
// with what it was started from, and the checks that a saved instance still
// holds together before the engine takes it on.
//
// What the checks prove: the transition chain is unkeyed, so they show
// accidental and casual change (an edited reason, a dropped or reordered
// record, a decision set by hand), not a rewrite by someone who recomputes
// every hash. Anchoring the chain's head hash somewhere else is the
// operator's part.

#include <expected>
#include <optional>
#include <string>

#include "corvane_contracts/instance.hpp"
#include "corvane_contracts/workflow_template.hpp"
#include "corvane_engine/definition.hpp"
#include "corvane_engine/engine_error.hpp"
#include "json/document.hpp"
#include "json/record.hpp"
#include "tessil_crypto/hash.hpp"

namespace corvane_engine {

struct SavedInstance {
  LoadMode mode;                               // how the definition was loaded
  tessil_crypto::ContentHash template_hash;    // of the template's canonical JSON
  std::optional<std::string> publisher;        // the key's fingerprint in production mode
  std::string ruleset_source;                  // where the policy's ruleset came from, as shown
  corvane_contracts::WorkflowInstance instance;

  friend bool operator==(const SavedInstance&, const SavedInstance&) = default;
};

// The BLAKE3 hash of the template's canonical JSON. Internal when the
// template has no canonical form.
[[nodiscard]] std::expected<tessil_crypto::ContentHash, EngineError> template_hash(
    const corvane_contracts::WorkflowTemplate& workflow_template);

// What is saved of `instance`, started from `definition` under the ruleset
// that `ruleset_source` names: the definition's mode, its template's hash,
// and the fingerprint of the publisher key that opened its bundle (none for a
// plain template). Errors as template_hash.
[[nodiscard]] std::expected<SavedInstance, EngineError> saved_instance(
    const WorkflowDefinition& definition, std::string ruleset_source,
    corvane_contracts::WorkflowInstance instance);

// The file's text: pretty JSON like every file the program writes, the
// fields above in order, the instance in its JSON form.
std::string to_file_text(const SavedInstance& saved);

// Reads the file's JSON with the lenient rules of every reader.
[[nodiscard]] json::Result<SavedInstance> read_saved_instance(json::Element element);

// Whether the instance's records hold together: its transition chain
// verifies; sequence numbers run 0 to n-1; every record carries the
// instance's id; each record starts where the one before ended (the first at
// draft) by a change the status table allows; the last ends at `status`;
// `ended_at` is set exactly when the status is terminal; every task and
// approval that is no longer open was closed by a transition, and none that
// a transition closed is still open; every task and approval was created by
// a wait of the chain, at that wait's time, and no other exists; a waiting
// instance stands at the step of the record it waits on. The first fault,
// naming its record, is InstanceInvalid.
[[nodiscard]] std::expected<void, EngineError> verify_instance(
    const corvane_contracts::WorkflowInstance& instance);

// verify_instance, then whether `definition` is what `saved` was started
// from: the template's hash, id and version, every step a record names a
// step of the template, and every record what its wait at that step creates
// (a task at a manual task; an approval the step asks for, given what parked
// the instance, with the type the step gives it and the expiry that the
// step's lifetime from the parking time gives; a timer waited on at a timer
// step) (InstanceInvalid); and a definition loaded in
// development mode for an instance started in production is refused
// (BundleRejected).
[[nodiscard]] std::expected<void, EngineError> verify_instance(
    const SavedInstance& saved, const WorkflowDefinition& definition);

}  // namespace corvane_engine
