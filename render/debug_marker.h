#pragma once

#include <source_location>

namespace gfx {

// Puts "file:line: label" into the GL command stream for a frame debugger when
// the GL_GREMEDY_string_marker extension exists (enabled); otherwise nothing.
void debug_marker(bool enabled, const char *label, std::source_location where = std::source_location::current());

} // namespace gfx
