#pragma once
#include "framework/app.hpp"

namespace ombrix {

// Registers the six managed states with their start values, in order.
void manage_states(fw::StateRegistry& states);

}  // namespace ombrix
