/*
 * Stamps the armed number on one event, then disarms itself.
 */
#include "tools/faultdriver/SequenceInterceptor.h"

namespace faultdriver {

void SequenceInterceptor::Intercept(tulvex::Event::Builder& builder) {
  if (!armed_) return;
  builder.Put("seq", *armed_);
  armed_.reset();
}

} // namespace faultdriver
