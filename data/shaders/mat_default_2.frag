// A textured surface with a second, linear detail texture multiplied in.
// Inputs: those of vertex.vert. Samplers: diffuse (unit 0), detail (unit 1), shadowmap (unit 8)
// with SHADOWMAP_ENABLED. param[0] rgb: tint; param[1].x: detail repeats per texture repeat.
// opacity: alpha-test threshold (-1 none); emission: self-illumination; alpha_mult: multiplies the alpha.
#include <common>
#texture (diffuse, 0, sRGB_A)
uniform sampler2D diffuse;
#texture (detail, 1, RGBA)
uniform sampler2D detail;
#param (color, 0, 0, 4, diffuse)
#param (detail_scale, 1, 0, 1, one)
#include <lighting.glsl>

void main()
{
	vec4 texel = texture(diffuse, f_coord) * texture(detail, f_coord * param[1].x);
	write_surface(vec4(texel.rgb * param[0].rgb, texel.a));
}
