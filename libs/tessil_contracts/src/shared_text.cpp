#include "tessil_contracts/shared_text.hpp"

#include <ostream>

namespace tessil_contracts {

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

}  // namespace tessil_contracts
