/*
 * Writes the game's state as one JSON object per line, for the physics steps it samples. FixedStep
 * counts steps and time and passes the chosen steps to WriteStep, which builds the whole line in
 * the reused buffer line_ before writing it. The score text and the bowl are kept in score_ and
 * bowl_ once found, and searched for again only while those are empty. The constructor opens the
 * file, OnShutdown flushes it and the destructor closes it.
 */
#include "app/GameTrace.h"

#include <cmath>
#include <stdexcept>

#include "game/GBowl.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GameManager.h"
#include "game/GameUI.h"
#include "game/ScaleTo.h"
#include "platform/engine/Engine.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/ui/Text.h"

namespace fruitmerge {

using namespace platform;

namespace {

// Rounds to four decimals and trims: 1.5000 becomes 1.5 and 100.0000 becomes 100, as the decimal
// point stops the loop before it reaches the whole part's zeros.
void AppendNumber(std::string& out, double value) {
  char buf[32];
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) value = 0;
  int n = std::snprintf(buf, sizeof buf, "%.4f", value);
  // Trailing zeros say nothing and make the lines longer.
  while (n > 1 && buf[n - 1] == '0') --n;
  if (n > 1 && buf[n - 1] == '.') --n;
  // A tiny negative such as -0.00001 prints as -0.0000 and is trimmed to -0; this makes it a plain
  // 0.
  if (n == 2 && buf[0] == '-' && buf[1] == '0') {
    buf[0] = '0';
    n = 1;
  }
  out.append(buf, static_cast<size_t>(n));
}

void AppendString(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

const char* StateOf(const CircleCollider2D* collider, const Rigidbody2D* body) {
  // Must come first, since the next test dereferences both pointers.
  if (!collider || !body) return "absorbed";
  if (!collider->enabled() || body->isKinematic()) return "waiting";
  return "thrown";
}

} // namespace

// An interval below 1 becomes 1, which keeps the remainder in FixedStep from dividing by zero. An
// existing file at path is emptied.
GameTrace::GameTrace(const std::string& path, int every) : every_(every > 0 ? every : 1) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) throw std::runtime_error("cannot write the trace file " + path);
  line_.reserve(1 << 14);
}

GameTrace::~GameTrace() {
  if (file_) std::fclose(file_);
}

void GameTrace::OnShutdown() {
  if (file_) std::fflush(file_);
}

void GameTrace::FixedStep(float dt) {
  ++step_;
  // Time also advances on steps that aren't written, so with every_ at 3 the lines for steps 3 and
  // 6 lie three steps of time apart.
  time_ += dt;
  if (step_ % every_ == 0) WriteStep();
}

void GameTrace::WriteStep() {
  Engine* engine = Engine::TryCurrent();
  if (!engine || !file_) return;
  if (!score_) {
    for (auto* ui : engine->FindObjectsOfType<game::GameUI>())
      if (ui->score) score_ = ui->score;
  }
  if (!bowl_) {
    auto bowls = engine->FindObjectsOfType<game::GBowl>();
    if (!bowls.empty()) bowl_ = RefTo(bowls.front());
  }

  std::string& o = line_;
  o.clear();
  o += "{\"step\":";
  o += std::to_string(step_);
  o += ",\"time\":";
  AppendNumber(o, time_);
  o += ",\"score\":";
  AppendString(o, score_ ? score_->text() : std::string());
  o += ",\"running\":";
  o += game::GameManager::instant && game::GameManager::GameStart() ? "true" : "false";
  // Without a bowl the key is left out altogether, so a reader of the trace must treat it as
  // optional.
  if (const game::GBowl* bowl = bowl_.get()) {
    o += ",\"bowl\":{\"left\":";
    AppendNumber(o, bowl->_Left_down.x);
    o += ",\"right\":";
    AppendNumber(o, bowl->_right_down.x);
    o += ",\"floor\":";
    AppendNumber(o, bowl->floorTop());
    o += ",\"top\":";
    AppendNumber(o, bowl->_Left_up.y);
    o += '}';
  }
  o += ",\"fruits\":[";
  bool first = true;
  for (const auto& object : engine->objects()) {
    if (object->IsDestroyed() || !object->activeInHierarchy()) continue;
    const auto* fruit = object->GetComponent<game::GFruit>();
    if (!fruit || fruit->IsDestroyed()) continue;
    // Collider, body and merge component may each be missing; the fields below then fall back to
    // 0, false, "absorbed" or "none".
    const auto* collider = fruit->collider.get();
    const auto* body = object->GetComponent<Rigidbody2D>();
    const auto* merge = object->GetComponent<game::GFMarge>();
    const Transform& t = object->transform();
    const Vector3 p = t.position();
    const Vector3 s = t.lossyScale();
    const auto* sprite = fruit->_spriteR.get();
    // Half the sprite's unscaled width times the larger scale. The absolute values allow for
    // mirrored sprites: width 2 at scale (-1.5, 1) gives 1.5.
    const double drawn = sprite && sprite->sprite ? sprite->sprite->bounds().size.x / 2 *
                                                        std::max(std::abs(s.x), std::abs(s.y))
                                                  : 0;
    // A flag rather than the loop position decides on the comma, because skipped objects write
    // nothing.
    if (!first) o += ',';
    first = false;
    o += "{\"id\":";
    o += std::to_string(object->GetInstanceID());
    o += ",\"kind\":";
    o += std::to_string(fruit->index());
    o += ",\"x\":";
    AppendNumber(o, p.x);
    o += ",\"y\":";
    AppendNumber(o, p.y);
    o += ",\"r\":";
    AppendNumber(o, drawn);
    o += ",\"rSim\":";
    AppendNumber(o, collider ? collider->simulatedRadius() : 0);
    const Vector2 v = body ? body->velocity() : Vector2{};
    o += ",\"vx\":";
    AppendNumber(o, v.x);
    o += ",\"vy\":";
    AppendNumber(o, v.y);
    o += ",\"sleeping\":";
    o += body && body->IsSleeping() ? "true" : "false";
    o += ",\"state\":\"";
    o += StateOf(collider, body);
    o += "\",\"merge\":\"";
    o += !merge ? "none" : merge->_onMarge ? "merging" : "free";
    o += "\",\"growing\":";
    o += object->GetComponent<game::ScaleTo>() ? "true" : "false";
    o += '}';
  }
  o += "]}\n";
  std::fwrite(o.data(), 1, o.size(), file_);
}

} // namespace fruitmerge
