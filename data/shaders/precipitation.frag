// Rain or snow streaks: the texture on unit 0 tinted by the colour in param[0].
#include <common>
#texture (diffuse, 0, sRGB_A)
uniform sampler2D diffuse;

in vec2 f_coord;
out vec4 out_color;

void main()
{
	out_color = FBOUT(texture(diffuse, f_coord) * param[0]);
}
