#pragma once
// The life-cycle state of a key, as a key registry reports it. Which states
// still verify is decided by the user of the key, not here.

#include "json/enum_names.hpp"

namespace tessil_crypto {

enum class KeyStatus { Active, Rotating, Deprecated, Revoked, Compromised, Destroyed };

inline constexpr json::EnumNames<KeyStatus, 6> kKeyStatusNames{
    {"active", "rotating", "deprecated", "revoked", "compromised", "destroyed"},
    {"Active", "Rotating", "Deprecated", "Revoked", "Compromised", "Destroyed"},
};

}  // namespace tessil_crypto
