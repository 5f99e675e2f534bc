// The vertex stage every material program shares.
// Attributes: 0 v_vert (position), 1 v_normal, 2 v_coord (texture), 3 v_tangent (xyz, w handedness).
// Samplers: none. Reads modelview, modelviewnormal, future, projection and lightview;
// not param, opacity, emission or alpha_mult.
#include <common>

layout(location = 0) in vec3 v_vert;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_coord;
layout(location = 3) in vec4 v_tangent;

out vec3 f_normal;
out vec2 f_coord;
out vec3 f_pos;        // view space
out vec4 f_light_pos;  // shadow map space
out vec4 f_clip_pos;
out vec4 f_clip_future;

void main()
{
	vec4 view_pos = modelview * vec4(v_vert, 1.0);
	f_normal = normalize(modelviewnormal * v_normal);
	f_coord = v_coord;
	f_pos = view_pos.xyz;
	f_light_pos = lightview * view_pos;
	f_clip_pos = projection * view_pos;
	// Where the vertex will be a frame later: the motion blur reads the difference.
	f_clip_future = projection * future * view_pos;
	gl_Position = f_clip_pos;
}
