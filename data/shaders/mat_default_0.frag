// A surface of one colour.
// Inputs: those of vertex.vert. Samplers: shadowmap (unit 8) with SHADOWMAP_ENABLED.
// param[0] rgb: the object's diffuse colour. opacity: alpha-test threshold (-1 none);
// emission: self-illumination; alpha_mult: multiplies the alpha.
#include <common>
#param (color, 0, 0, 4, diffuse)
#include <lighting.glsl>

void main()
{
	write_surface(vec4(param[0].rgb, 1.0));
}
