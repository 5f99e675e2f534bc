// A textured surface with a second, linear detail texture multiplied in.
#include <common>
#texture (diffuse, 0, sRGB_A)
uniform sampler2D diffuse;
#texture (detail, 1, RGBA)
uniform sampler2D detail;
#param (color, 0, 0, 4, diffuse)
#param (detail_scale, 1, 0, 1, one)

in vec3 f_normal;
in vec2 f_coord;
out vec4 out_color;

void main()
{
	vec4 texel = texture(diffuse, f_coord) * texture(detail, f_coord * param[1].x);
	out_color = FBOUT(vec4(texel.rgb * param[0].rgb, texel.a));
}
