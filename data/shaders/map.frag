// Map lines in one light colour over the map's black.
// Inputs: none. Samplers: none. Reads none of param, opacity, emission or alpha_mult.
#include <common>

out vec4 out_color;

void main()
{
	out_color = FBOUT(vec4(0.85, 0.85, 0.85, 1.0));
}
