/*
 * Defines a global model-view stack that starts as one identity matrix.
 */
#include "render/matrix_stack.h"

gfx::matrix_stack OpenGLMatrices;
