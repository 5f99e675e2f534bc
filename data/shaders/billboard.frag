// Light glare billboards, drawn additively.
// Inputs: f_coord of simpleuv.vert. Samplers: tex1 (unit 0, the glare texture).
// Reads param[0] (rgb the lamp colour, a its strength); not opacity, emission or alpha_mult.
#include <common>
#texture (tex1, 0, sRGB_A)
uniform sampler2D tex1;

in vec2 f_coord;
out vec4 out_color;

void main()
{
	vec4 texel = texture(tex1, f_coord);
	out_color = FBOUT(vec4(texel.rgb * param[0].rgb, texel.a * param[0].a));
}
