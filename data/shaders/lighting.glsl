// Shared by the material shaders: lights of light_ubo, the shadow map, fog, the
// alpha test and the motion output. Needs <common> first and the inputs of vertex.vert.
// Samplers: shadowmap (unit 8) when SHADOWMAP_ENABLED.
// Reads opacity (alpha-test threshold, -1 = no test), emission, fog_density, alpha_mult.

in vec3 f_normal;
in vec2 f_coord;
in vec3 f_pos;
in vec4 f_light_pos;
in vec4 f_clip_pos;
in vec4 f_clip_future;

layout(location = 0) out vec4 out_color;
#if MOTIONBLUR_ENABLED
layout(location = 1) out vec4 out_motion;
#endif

#if SHADOWMAP_ENABLED
uniform highp sampler2DShadow shadowmap;
#endif

// 1 lit, 0 in shadow; the 3 x 3 taps soften the edge by one texel.
float shadow_factor()
{
#if SHADOWMAP_ENABLED
	vec3 coords = f_light_pos.xyz / f_light_pos.w;
	if (coords.z < 0.0 || coords.z > 1.0)
		return 1.0;
	vec2 texel = 1.0 / vec2(textureSize(shadowmap, 0));
	float lit = 0.0;
	for (int x = -1; x <= 1; ++x)
		for (int y = -1; y <= 1; ++y)
			lit += texture(shadowmap, vec3(coords.xy + vec2(x, y) * texel, coords.z));
	return lit / 9.0;
#else
	return 1.0;
#endif
}

// Ambient plus each light's diffuse share; entry 0 (the sun) is shadowed.
vec3 light_colour(vec3 normal)
{
	vec3 n = normalize(normal);
	vec3 result = ambient;
	for (uint i = 0U; i < lights_count && i < MAX_LIGHTS; ++i)
	{
		light_s light = lights[i];
		vec3 to_light;
		float strength = 1.0;
		if (light.type == LIGHT_DIR)
		{
			to_light = -normalize(light.dir);
			if (i == 0U)
				strength = shadow_factor();
		}
		else
		{
			vec3 offset = light.pos - f_pos;
			float dist = length(offset);
			to_light = offset / max(dist, 0.001);
			strength = 1.0 / (1.0 + light.linear * dist + light.quadratic * dist * dist);
			if (light.type == LIGHT_SPOT)
			{
				float cosine = dot(-to_light, normalize(light.dir));
				strength *= clamp((cosine - light.out_cutoff) / max(light.in_cutoff - light.out_cutoff, 0.0001), 0.0, 1.0);
			}
		}
		result += light.color * max(dot(n, to_light), 0.0) * strength;
	}
	return result;
}

vec3 apply_fog(vec3 colour)
{
	float dist = length(f_pos);
	float amount = exp(-(fog_density * dist) * (fog_density * dist));
	return mix(fog_color, colour, clamp(amount, 0.0, 1.0));
}

// The whole surface: lit texel plus emission, fogged; the alpha test first.
void write_surface(vec4 texel)
{
	float alpha = texel.a * alpha_mult;
	if (opacity >= 0.0 && alpha < opacity)
		discard;
	vec3 colour = texel.rgb * light_colour(f_normal) + texel.rgb * emission;
	out_color = FBOUT(vec4(apply_fog(colour), alpha));
#if MOTIONBLUR_ENABLED
	vec2 now = f_clip_pos.xy / f_clip_pos.w;
	vec2 later = f_clip_future.xy / f_clip_future.w;
	out_motion = vec4((later - now) * 0.5, 0.0, alpha);
#endif
}
