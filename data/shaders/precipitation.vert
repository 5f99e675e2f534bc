// Precipitation layers: the texture scrolls down by the offset in param[1].x.
#include <common>
#param (color, 0, 0, 4, one)
#param (offset, 1, 0, 1, zero)

layout(location = 0) in vec3 v_vert;
layout(location = 1) in vec2 v_coord;

out vec2 f_coord;

void main()
{
	f_coord = vec2(v_coord.x, v_coord.y + param[1].x);
	gl_Position = projection * modelview * vec4(v_vert, 1.0);
}
