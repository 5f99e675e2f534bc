/*
 * Gives the editor's six walk commands fixed keys: set_up starts the base class's build_bindings,
 * which takes this table through fill_default_bindings.
 */
#include "input/editorkeyboard_input.h"

#include <GLFW/glfw3.h>

#include <iterator>
#include <utility>

namespace {

constexpr std::pair<input_command, int> default_bindings[] = {
    {input_command::moveleft, GLFW_KEY_LEFT},  {input_command::moveright, GLFW_KEY_RIGHT},
    {input_command::moveforward, GLFW_KEY_UP}, {input_command::moveback, GLFW_KEY_DOWN},
    {input_command::moveup, GLFW_KEY_PAGE_UP}, {input_command::movedown, GLFW_KEY_PAGE_DOWN},
};

} // namespace

bool editorkeyboard_input::set_up() {
    // False skips the bindings file, so the table is the only source.
    build_bindings(false);
    return true;
}

void editorkeyboard_input::fill_default_bindings() {
    bindings_.assign(std::begin(default_bindings), std::end(default_bindings));
}
