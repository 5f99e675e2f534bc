// Depth of textured materials in the shadow passes: texels below half alpha cast no shadow.
// Inputs: f_coord of simpleuv.vert. Samplers: tex1 (unit 0).
// Reads alpha_mult (multiplies the texel's alpha); not param, opacity or emission.
#include <common>
#texture (tex1, 0, sRGB_A)
uniform sampler2D tex1;

in vec2 f_coord;

void main()
{
	if (texture(tex1, f_coord).a * alpha_mult < 0.5)
		discard;
}
