// A surface of one colour: the object's diffuse colour in param[0].
#include <common>
#param (color, 0, 0, 4, diffuse)

in vec3 f_normal;
in vec2 f_coord;
out vec4 out_color;

void main()
{
	out_color = FBOUT(vec4(param[0].rgb, 1.0));
}
