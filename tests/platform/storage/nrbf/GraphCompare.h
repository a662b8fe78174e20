/*
 * Walks two object graphs side by side and reports differences through gtest, each with the path
 * where it was found. It descends through class members and array elements until it meets
 * primitives, strings or nulls. Visited objects are not remembered, so the graphs must be free of
 * cycles.
 */
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/StringObject.h"

namespace nrbftest {

// Compares two graphs by content: the same kinds, types, names and values in the same places.
// Whether an object came in place or by reference is the writer's choice and is not compared.
inline void ExpectSameGraph(const platform::nrbf::Value& a, const platform::nrbf::Value& b,
                            const std::string& path = "root") {
  using namespace platform::nrbf;
  // A failed ASSERT leaves this call only; the caller goes on with the next member or element.
  ASSERT_EQ(a.kind(), b.kind()) << path;
  if (a.isPrimitive()) {
    EXPECT_EQ(a.primitive(), b.primitive()) << path;
    return;
  }
  if (!a.isObject()) return;
  // With equal kinds, the casts of b below can be used without a null check.
  ASSERT_EQ(a.object()->kind(), b.object()->kind()) << path;
  if (auto* s = a.AsString()) {
    EXPECT_EQ(s->value, b.AsString()->value) << path;
  } else if (auto* c = a.AsClass()) {
    auto* d = b.AsClass();
    EXPECT_EQ(c->name, d->name) << path;
    EXPECT_EQ(c->library, d->library) << path;
    ASSERT_EQ(c->members.size(), d->members.size()) << path;
    for (size_t i = 0; i < c->members.size(); ++i) {
      EXPECT_EQ(c->members[i].name, d->members[i].name) << path;
      EXPECT_TRUE(c->members[i].type == d->members[i].type) << path << "." << c->members[i].name;
      // The path grows on the way down, for example "root.nulls[7]".
      ExpectSameGraph(c->members[i].value, d->members[i].value, path + "." + c->members[i].name);
    }
  } else {
    auto* x = a.AsArray();
    auto* y = b.AsArray();
    EXPECT_EQ(x->form, y->form) << path;
    EXPECT_EQ(x->shape, y->shape) << path;
    EXPECT_EQ(x->lengths, y->lengths) << path;
    EXPECT_EQ(x->lowerBounds, y->lowerBounds) << path;
    EXPECT_TRUE(x->elementType == y->elementType) << path;
    // Must stop on unequal sizes, since the loop indexes both arrays by the length of the first.
    ASSERT_EQ(x->elements.size(), y->elements.size()) << path;
    for (size_t i = 0; i < x->elements.size(); ++i)
      ExpectSameGraph(x->elements[i], y->elements[i], path + "[" + std::to_string(i) + "]");
  }
}

} // namespace nrbftest
