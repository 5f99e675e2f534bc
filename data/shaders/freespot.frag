// Light points of lamp sub-models: a round spot fading to its rim.
// Inputs: gl_PointCoord. Samplers: none. Reads param[0] (rgb the lamp colour, a its strength);
// not opacity, emission or alpha_mult.
#include <common>

out vec4 out_color;

void main()
{
	float rim = length(gl_PointCoord - vec2(0.5)) * 2.0;
	if (rim > 1.0)
		discard;
	out_color = FBOUT(vec4(param[0].rgb, param[0].a * (1.0 - rim * rim)));
}
