#pragma once

#include <cstdint>
#include <optional>

#include "Tulvex/GameEvent/Record/EventInterceptor.h"

namespace faultdriver {

// Puts "seq" into the one event the driver is about to send. The kit's own events (app_ids,
// advertising_id) pass while it is not armed and carry no number.
class SequenceInterceptor : public tulvex::EventInterceptor {
public:
  void Arm(int64_t number) { armed_ = number; }
  void Disarm() { armed_.reset(); }
  void Intercept(tulvex::Event::Builder& builder) override;

private:
  std::optional<int64_t> armed_;
};

} // namespace faultdriver
