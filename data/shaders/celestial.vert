// The sun or moon as a camera-facing quad built without vertex data (four-vertex strip).
// Attributes: none. Samplers: none. Reads projection and param[1] (xyz the body's direction in
// view space, w half the quad's size at distance 1); not modelview, opacity, emission or alpha_mult.
#include <common>

out vec2 f_coord;

void main()
{
	vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
	f_coord = corner;
	vec4 view_pos = vec4(param[1].xyz + vec3((corner * 2.0 - 1.0) * param[1].w, 0.0), 1.0);
	gl_Position = projection * view_pos;
}
