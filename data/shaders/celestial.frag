// The sun or moon: its texture times a colour.
// Inputs: f_coord of celestial.vert. Samplers: tex1 (unit 0).
// Reads param[0] (rgb the body's colour, a its opacity) and param[2] (xy the top left corner of
// one atlas cell, z its size, for the moon's phases); not opacity, emission or alpha_mult.
#include <common>
#texture (tex1, 0, sRGB_A)
uniform sampler2D tex1;

in vec2 f_coord;
out vec4 out_color;

void main()
{
	float scale = param[2].z > 0.0 ? param[2].z : 1.0;
	vec4 texel = texture(tex1, vec2(param[2].x + f_coord.x * scale, param[2].y - (1.0 - f_coord.y) * scale));
	out_color = FBOUT(vec4(texel.rgb * param[0].rgb, texel.a * param[0].a));
}
