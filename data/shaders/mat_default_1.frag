// A textured surface tinted by the object's diffuse colour.
#include <common>
#texture (diffuse, 0, sRGB_A)
uniform sampler2D diffuse;
#param (color, 0, 0, 4, diffuse)
#param (specular_scale, 1, 0, 1, one)

in vec3 f_normal;
in vec2 f_coord;
out vec4 out_color;

void main()
{
	vec4 texel = texture(diffuse, f_coord);
	out_color = FBOUT(vec4(texel.rgb * param[0].rgb * param[1].x, texel.a));
}
