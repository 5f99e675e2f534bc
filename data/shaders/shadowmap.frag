// Depth only, for untextured materials in the shadow passes.
// Inputs: none used. Samplers: none. Reads none of param, opacity, emission or alpha_mult.
#include <common>

void main()
{
}
