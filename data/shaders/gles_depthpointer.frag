// Copies the depth buffer into a 16-bit integer colour buffer that OpenGL ES can read back.
// Inputs: f_coords of quad.vert. Samplers: tex1 (unit 0, the depth texture).
// Reads none of param, opacity, emission or alpha_mult.
#include <common>
#texture (tex1, 0, R)
uniform highp sampler2D tex1;

in vec2 f_coords;
layout(location = 0) out highp uint out_depth;

void main()
{
	out_depth = uint(clamp(texture(tex1, f_coords).r, 0.0, 1.0) * 65535.0);
}
