// Maps the linear high-range frame to the window's range.
// Inputs: f_coords of quad.vert. Samplers: tex1 (unit 0, the resolved frame).
// Reads none of param, opacity, emission or alpha_mult.
#include <common>
#texture (tex1, 0, RGB)
uniform sampler2D tex1;

in vec2 f_coords;
out vec4 out_color;

void main()
{
	vec3 hdr = texture(tex1, f_coords).rgb;
	// Reinhard on each channel keeps colours below 1 nearly as they were.
	vec3 mapped = hdr / (hdr + vec3(1.0)) * 2.0;
	out_color = FBOUT(vec4(min(mapped, vec3(1.0)), 1.0));
}
