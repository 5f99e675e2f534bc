// The sun or moon as a camera-facing quad built without vertex data (four-vertex strip).
// Attributes: none. Samplers: none. Reads modelview (its translation is the body's place),
// projection and param[1].x (half the quad's size); not opacity, emission or alpha_mult.
#include <common>

out vec2 f_coord;

void main()
{
	vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
	f_coord = corner;
	vec4 centre = modelview * vec4(0.0, 0.0, 0.0, 1.0);
	vec4 view_pos = centre + vec4((corner * 2.0 - 1.0) * param[1].x, 0.0, 0.0);
	gl_Position = projection * view_pos;
}
