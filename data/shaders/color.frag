// The interpolated vertex colour.
#include <common>

in vec3 f_color;
out vec4 out_color;

void main()
{
	out_color = FBOUT(vec4(f_color, 1.0));
}
