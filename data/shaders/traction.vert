// Overhead wires and lines nodes.
// Attributes: 0 v_vert. Samplers: none. Reads modelview and projection;
// not param, opacity, emission or alpha_mult.
#include <common>

layout(location = 0) in vec3 v_vert;

out vec3 f_pos;

void main()
{
	vec4 view_pos = modelview * vec4(v_vert, 1.0);
	f_pos = view_pos.xyz;
	gl_Position = projection * view_pos;
}
