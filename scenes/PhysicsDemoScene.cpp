// A small playground that shows the runtime before the game: click or tap to drop circles into
// a bowl; the label counts them and the contacts they make; the button empties the bowl.
#include <string>

#include "platform/engine/Engine.h"
#include "platform/physics2d/CircleCollider2D.h"
#include "platform/physics2d/EdgeCollider2D.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerHandlers.h"
#include "scenes/SceneCatalogue.h"
#include "scenes/UiBuilder.h"

namespace scenes {

using namespace platform;

namespace {

// Marks the dropped circles: the label counts these components, and the clear button finds the
// objects to destroy through them.
struct DemoCircle : Component {
  // One total for all circles. Being static, it outlives the scene's objects, and only the clear
  // button sets it back to zero.
  static inline int contacts = 0;
  ContactHooks contactHooks() const override { return ContactHooks::CollisionEnter; }
  // Adds one per call, so the total is the number of enter events the circles received, not the
  // number of pairs now touching.
  void OnCollisionEnter2D(const Collision2D&) override { ++contacts; }
};

// Sits on a UI element that receives pointer presses and turns each press into a physics circle in
// the world.
class ClickDropper : public Component, public IPointerDownHandler {
public:
  Ref<Text> label;
  void OnPointerDown(PointerEventData& e) override {
    // The press arrives in screen coordinates and needs the main camera, which the scene builder
    // creates. Only x and y are kept, and the circle is put at z = 0.
    Vector3 p = Camera::main()->ScreenToWorldPoint({e.position.x, e.position.y, 0});
    // Cycles through sprites 1 to 5: the counter values 0 to 4 give 1 to 5, and 5 gives 1 again.
    int kind = 1 + (dropped_++ % 5);
    GameObject& o = GameObject::Create("Circle");
    o.transform().setPosition({p.x, p.y, 0});
    auto& sprite = o.AddComponent<SpriteRenderer>();
    sprite.sprite = SpriteLibrary::Load("Fruits/Fruit_" + std::to_string(kind));
    o.AddComponent<Rigidbody2D>();
    auto& circle = o.AddComponent<CircleCollider2D>();
    // Half the sprite's width, so a sprite 1.2 wide gets a radius of 0.6. If no sprite was loaded,
    // 0.3 keeps the collider usable.
    circle.setRadius(sprite.sprite ? sprite.sprite->bounds().size.x / 2 : 0.3f);
    circle.setSharedMaterial({0.3f, 0.1f});
    o.AddComponent<DemoCircle>();
  }
  void Update() override {
    // The count comes from a fresh search in each frame, so destroyed circles drop out without any
    // bookkeeping.
    if (label)
      label->setText("circles: " + std::to_string(FindObjectsOfType<DemoCircle>().size()) +
                     "   contacts: " + std::to_string(DemoCircle::contacts));
  }

private:
  // Clearing the bowl does not reset this, so the sprite cycle goes on where it stopped.
  int dropped_ = 0;
};

} // namespace

void BuildPhysicsDemoScene() {
  auto& camera = GameObject::Create("Main Camera").AddComponent<Camera>();
  // This is half the view's height, about 8.89, which makes the view 10 units wide on a 1080 x
  // 1920 screen.
  camera.orthographicSize = 5.0f * 1920.0f / 1080.0f;
  camera.setTaggedMain(true);

  auto& bowl = GameObject::Create("Bowl").AddComponent<EdgeCollider2D>();
  // Left wall, floor and right wall in one open line; the top stays open for the circles. At 4.5
  // and -8.5 it lies just inside the view's limits of 5 and -8.89.
  bowl.setPoints({{-4.5f, 6}, {-4.5f, -8.5f}, {4.5f, -8.5f}, {4.5f, 6}});

  GameObject& canvasObject = GameObject::Create("Canvas");
  canvasObject.AddComponent<Canvas>().matchWidthOrHeight = 0.5f;
  RectTransform::Get(canvasObject);
  // Fully transparent and stretched over the whole canvas: it is there to catch presses, not to be
  // seen.
  Image& area =
      UiImage(&canvasObject, "TouchArea", kStretch, {0, 0}, {0, 0}, nullptr, {1, 1, 1, 0});
  auto& dropper = area.gameObject().AddComponent<ClickDropper>();
  Text& label = UiLabel(&canvasObject, "Label", kTop, {1000, 120}, {0, -90}, "click to drop", 56,
                        {0.1f, 0.1f, 0.1f, 1});
  dropper.label = RefTo(&label);
  Image& buttonImage = UiImage(&canvasObject, "ClearButton", kBottom, {420, 140}, {0, 120},
                               UiSprite("button"), {0.6f, 0.8f, 1, 1});
  auto& button = buttonImage.gameObject().AddComponent<Button>();
  UiLabel(&buttonImage.gameObject(), "ClearLabel", kStretch, {0, 0}, {0, 0}, "Clear", 56,
          {0.1f, 0.1f, 0.1f, 1});
  Ref<Text> labelRef = RefTo(&label);
  button.onClick.AddListener([labelRef] {
    // Destroys the whole object, so the sprite, body and collider go together with the marker.
    for (auto* c : FindObjectsOfType<DemoCircle>()) Destroy(c->gameObject());
    DemoCircle::contacts = 0;
  });
}

} // namespace scenes
