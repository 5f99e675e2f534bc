// The texture of a texture window, filling the window.
// Inputs: f_coords of quad.vert. Samplers: tex1 (unit 0, the shown texture).
// Reads none of param, opacity, emission or alpha_mult.
#include <common>
#texture (tex1, 0, sRGB_A)
uniform sampler2D tex1;

in vec2 f_coords;
out vec4 out_color;

void main()
{
	out_color = FBOUT(vec4(texture(tex1, f_coords).rgb, 1.0));
}
