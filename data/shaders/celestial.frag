// The sun or moon: its texture times a colour.
// Inputs: f_coord of celestial.vert. Samplers: tex1 (unit 0).
// Reads param[0] (rgb the body's colour, a its opacity) and param[1].yzw (texture offset xy and
// scale z of one atlas cell, for the moon's phases); not opacity, emission or alpha_mult.
#include <common>
#texture (tex1, 0, sRGB_A)
uniform sampler2D tex1;

in vec2 f_coord;
out vec4 out_color;

void main()
{
	float scale = param[1].w > 0.0 ? param[1].w : 1.0;
	vec4 texel = texture(tex1, param[1].yz + f_coord * scale);
	out_color = FBOUT(vec4(texel.rgb * param[0].rgb, texel.a * param[0].a));
}
