/*
 * Keeps gravity and the layer collision matrix as process-wide state and forwards queries to the
 * module that Physics2DModule::Find() returns. Setters store the value first and then tell the
 * module if there is one, so a setting made without one is kept. Queries without a module answer
 * null, a default hit or 0.
 */
#include "platform/physics2d/Physics2D.h"

#include <array>
#include <stdexcept>
#include <string>

#include "platform/physics2d/Physics2DModule.h"

namespace platform {
namespace {
Vector2 g_gravity{0, -9.81f};
// Row i: the layers that layer i collides with (bit j = layer j).
std::array<uint32_t, 32> g_collides = [] {
  std::array<uint32_t, 32> rows;
  rows.fill(0xFFFFFFFFu);
  return rows;
}();

void CheckLayer(int layer) {
  if (layer < 0 || layer >= 32)
    throw std::invalid_argument("Layer index " + std::to_string(layer) + " is out of range 0..31");
}
int LayerIndex(int layer) { return layer >= 0 && layer < 32 ? layer : 0; }
} // namespace

bool Physics2D::queriesHitTriggers = true;

Vector2 Physics2D::gravity() { return g_gravity; }

void Physics2D::setGravity(Vector2 gravity) {
  g_gravity = gravity;
  if (Physics2DModule* m = Physics2DModule::Find()) m->SetGravity(gravity);
}

void Physics2D::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  // Both indices are checked before any write, so a bad one throws with the matrix untouched.
  CheckLayer(layer1);
  CheckLayer(layer2);
  // Both rows are written to keep the matrix symmetric, since LayersCollide reads only the first
  // layer's row. Ignoring 3 and 5 clears bit 5 (0x20) in row 3 and bit 3 (0x08) in row 5.
  const uint32_t bit1 = 1u << layer1;
  const uint32_t bit2 = 1u << layer2;
  if (ignore) {
    g_collides[static_cast<size_t>(layer1)] &= ~bit2;
    g_collides[static_cast<size_t>(layer2)] &= ~bit1;
  } else {
    g_collides[static_cast<size_t>(layer1)] |= bit2;
    g_collides[static_cast<size_t>(layer2)] |= bit1;
  }
  if (Physics2DModule* m = Physics2DModule::Find()) m->RefreshLayerFilters();
}

bool Physics2D::GetIgnoreLayerCollision(int layer1, int layer2) {
  // Without these checks LayersCollide would take layer 40 as layer 0 and answer for another pair.
  CheckLayer(layer1);
  CheckLayer(layer2);
  return !LayersCollide(layer1, layer2);
}

bool Physics2D::LayersCollide(int layer1, int layer2) {
  return (g_collides[static_cast<size_t>(LayerIndex(layer1))] & (1u << LayerIndex(layer2))) != 0;
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, int layerMask) {
  Physics2DModule* m = Physics2DModule::Find();
  return m ? m->OverlapPoint(point, layerMask) : nullptr;
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask) {
  Physics2DModule* m = Physics2DModule::Find();
  return m ? m->Raycast(origin, direction, distance, layerMask) : RaycastHit2D{};
}

int Physics2D::OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D** results, int size,
                                     int layerMask) {
  Physics2DModule* m = Physics2DModule::Find();
  // Without a module `results` is left unwritten.
  return m ? m->OverlapCircle(point, radius, results, size, layerMask) : 0;
}

} // namespace platform
