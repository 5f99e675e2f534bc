// The vertex stage every material program shares.
#include <common>

layout(location = 0) in vec3 v_vert;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_coord;
layout(location = 3) in vec4 v_tangent;

out vec3 f_normal;
out vec2 f_coord;

void main()
{
	f_normal = modelviewnormal * v_normal;
	f_coord = v_coord;
	gl_Position = projection * modelview * vec4(v_vert, 1.0);
}
