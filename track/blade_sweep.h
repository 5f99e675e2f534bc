#pragma once

#include "render/geometry_bank.h"
#include "track/segment.h"

#include <glm/vec3.hpp>

// Steps of a switch route that its blade covers: ceil(0.65 x route 0's steps),
// 1 when route 0 has no table. Both routes use route 0's count.
int blade_step_count(const TSegment &route0);

// One route's blade: the two-profile blade list from shift s to s/2 over the
// first half of the blade steps, then the rail list from s/2 to 0 over the
// rest; half_count vertices per profile. The switch builder and the blade
// rewrite share it, so the rewrite writes exactly the chunk that was built.
void sweep_blade(gfx::vertex_array &out, const TSegment &route, const glm::dvec3 &origin,
                 const gfx::vertex_array &blade, const gfx::vertex_array &rail, int half_count, int steps,
                 float texture_length, float shift);
