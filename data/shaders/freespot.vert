// Light points of lamp sub-models, drawn as points.
// Attributes: 0 v_vert. Samplers: none. Reads modelview, projection and param[1].x (the point's
// size in pixels); not opacity, emission or alpha_mult.
#include <common>

layout(location = 0) in vec3 v_vert;

void main()
{
	vec4 view_pos = modelview * vec4(v_vert, 1.0);
	gl_Position = projection * view_pos;
	gl_PointSize = max(1.0, param[1].x);
}
