// Overhead wires and lines nodes: one colour, fogged.
// Inputs: f_pos of traction.vert. Samplers: none.
// Reads param[0] (rgb the line colour, a its opacity) and fog_density; not opacity, emission or alpha_mult.
#include <common>

in vec3 f_pos;
out vec4 out_color;

void main()
{
	float dist = length(f_pos);
	float amount = clamp(exp(-(fog_density * dist) * (fog_density * dist)), 0.0, 1.0);
	out_color = FBOUT(vec4(mix(fog_color, param[0].rgb, amount), param[0].a));
}
