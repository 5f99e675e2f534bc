// A full-screen quad as a four-vertex triangle strip, made without vertex data.
// Attributes: none. Samplers: none. Reads none of param, opacity, emission or alpha_mult.
out vec2 f_coords;

void main()
{
	vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
	f_coords = corner;
	gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
