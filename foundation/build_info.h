#pragma once

namespace vk38 {

// Build label written first into the error log and shown in the start-up banner.
const char *build_label();

} // namespace vk38
