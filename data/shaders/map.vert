// Map lines seen from above: the map matrix takes world metres to map units.
// Attributes: 0 v_vert. Samplers: none. Reads projection (the map matrix);
// not modelview, param, opacity, emission or alpha_mult.
#include <common>

layout(location = 0) in vec3 v_vert;

void main()
{
	vec4 map_pos = projection * vec4(v_vert, 1.0);
	// Map x and z span the image; the height only decides what is culled.
	gl_Position = vec4(map_pos.x, map_pos.z, 0.0, 1.0);
}
