// The pick colour of the drawn item.
// Inputs: none. Samplers: none. Reads param[0] rgb (the colour that encodes the item's index);
// not opacity, emission or alpha_mult.
#include <common>

out vec4 out_color;

void main()
{
	out_color = vec4(param[0].rgb, 1.0);
}
