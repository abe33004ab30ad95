#pragma once

#include <functional>

// What one input leaves behind, cleared so that a long fuzzing run stays as small and as fast as
// its first minute.
namespace fuzzing {

// Call at the start of every input. Now and then it clears Qt's font caches, calling letGo first:
// the fonts a target holds keep their engines, and so every glyph ever drawn in them.
void betweenInputs(const std::function<void()>& letGo = {});

} // namespace fuzzing
