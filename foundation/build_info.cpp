/*
 * Joins the label from string literals at compile time, __DATE__ included.
 */
#include "foundation/build_info.h"

namespace vk38 {

const char *build_label() {
    return "VK38 " __DATE__ " build";
}

} // namespace vk38
