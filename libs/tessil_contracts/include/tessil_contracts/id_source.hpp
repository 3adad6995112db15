#pragma once
// Where new identifiers come from. Operations that mint ids take a source from
// their caller, as they take the current time: the program passes a random
// one, tests pass a fixed sequence so whole records can be compared byte for
// byte.

#include "tessil_contracts/ids.hpp"

namespace tessil_contracts {

class IdSource {
 public:
  virtual ~IdSource() = default;

  // The next UUID of this source.
  virtual Uuid next_uuid() = 0;

  // The next UUID as an identifier of kind `Id`.
  template <typename Id>
  Id next() {
    return Id::from_uuid(next_uuid());
  }
};

}  // namespace tessil_contracts
