#pragma once

#include "Tulvex/GameEvent/Record/Event.h"

namespace tulvex {

// A hook that may add fields to every event just before the sender builds it. It can only add:
// the builder refuses to replace a field.
class EventInterceptor {
public:
  virtual ~EventInterceptor() = default;
  virtual void Intercept(Event::Builder& builder) = 0;
};

} // namespace tulvex
