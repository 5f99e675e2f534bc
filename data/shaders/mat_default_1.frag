// A textured surface tinted by the object's diffuse colour.
// Inputs: those of vertex.vert. Samplers: diffuse (unit 0), shadowmap (unit 8) with SHADOWMAP_ENABLED.
// param[0] rgb: tint; param[1].x: specular scale (kept for materials, unused by the light model).
// opacity: alpha-test threshold (-1 none); emission: self-illumination; alpha_mult: multiplies the alpha.
#include <common>
#texture (diffuse, 0, sRGB_A)
uniform sampler2D diffuse;
#param (color, 0, 0, 4, diffuse)
#param (specular_scale, 1, 0, 1, one)
#include <lighting.glsl>

void main()
{
	vec4 texel = texture(diffuse, f_coord);
	write_surface(vec4(texel.rgb * param[0].rgb, texel.a));
}
