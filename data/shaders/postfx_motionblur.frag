// Blurs the frame along each pixel's motion.
// Inputs: f_coords of quad.vert. Samplers: color_tex (unit 0), velocity_tex (unit 1).
// Reads param[0].x (frame rate x shutter time: how much of the motion to smear); not opacity,
// emission or alpha_mult.
#include <common>
#texture (color_tex, 0, RGB)
uniform sampler2D color_tex;
#texture (velocity_tex, 1, RG)
uniform sampler2D velocity_tex;

in vec2 f_coords;
out vec4 out_color;

const int SAMPLES = 8;

void main()
{
	vec2 velocity = texture(velocity_tex, f_coords).rg * param[0].x;
	vec3 sum = vec3(0.0);
	for (int i = 0; i < SAMPLES; ++i)
	{
		float t = float(i) / float(SAMPLES - 1) - 0.5;
		sum += texture(color_tex, f_coords + velocity * t).rgb;
	}
	out_color = vec4(sum / float(SAMPLES), 1.0);
}
