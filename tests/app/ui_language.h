#pragma once

#include "app/ui_strings.h"
#include "foundation/config.h"

#include <string>

namespace vk38::test {

// The interface strings and control labels of the language, built afresh.
inline void use_ui_language(const std::string &code) {
    Global.ui_language = code;
    ui_strings.clear();
    cab_control_labels.clear();
    build_ui_strings();
}

// Back to no strings built, as before start-up.
inline void clear_ui_language() {
    ui_strings.clear();
    cab_control_labels.clear();
}

} // namespace vk38::test
