#pragma once

namespace platform {

// Dynamic bodies are moved by forces and contacts, kinematic ones only by code and their
// velocity, static ones never.
enum class RigidbodyType2D { Dynamic, Kinematic, Static };

} // namespace platform
