/*
 * Both pointer overloads end in one throw; the short form only supplies the message.
 */
#include "Tulvex/Core/Precondition.h"

#include <stdexcept>

namespace tulvex {

void Precondition::CheckNotNull(const void* o) { CheckNotNull(o, "Object is null"); }

void Precondition::CheckNotNull(const void* o, const std::string& errorMessage) {
  if (o == nullptr) throw std::runtime_error(errorMessage);
}

} // namespace tulvex
