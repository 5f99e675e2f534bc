#pragma once

namespace scene {
class region_grid;
}

namespace simulation {

// The loaded scenario's region grid, not owned here. The scenario reader
// replaces it at the start of every load; null before the first.
inline scene::region_grid *Region = nullptr;

} // namespace simulation
