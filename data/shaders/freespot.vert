// Light points of lamp sub-models, drawn as points.
// Attributes: 0 v_vert. Samplers: none. Reads modelview and projection;
// not param, opacity, emission or alpha_mult.
#include <common>

layout(location = 0) in vec3 v_vert;

void main()
{
	vec4 view_pos = modelview * vec4(v_vert, 1.0);
	gl_Position = projection * view_pos;
	// Larger up close, never below one pixel.
	gl_PointSize = max(1.0, 8.0 / max(length(view_pos.xyz) * 0.1, 1.0));
}
