/*
 * Imitates a load with two status lines a second apart, with no real work between.
 */
#include "Tulvex/Core/DummyRequiredResource.h"

#include <utility>

namespace tulvex {

DummyRequiredResource::DummyRequiredResource(std::string id) : _id(std::move(id)) {}

platform::Task DummyRequiredResource::Load(platform::Ref<platform::Text> statusText) {
  statusText->setText("Dummy Resource " + _id + " loading...");
  co_await platform::WaitForSeconds{1};
  statusText->setText("Dummy Resource " + _id + " loaded!");
  // Set last, so NeedToBeLoaded stays true throughout the wait.
  _loaded = true;
}

} // namespace tulvex
