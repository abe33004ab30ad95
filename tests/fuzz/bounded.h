#pragma once

// What one input leaves behind, cleared so that a long fuzzing run stays as small and as fast as
// its first minute.
namespace fuzzing {

// Call at the start of every input.
void betweenInputs();

} // namespace fuzzing
