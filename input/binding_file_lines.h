#pragma once

#include <functional>
#include <string>

// Hands each line of a bindings file to the visitor with its line number,
// lower-cased and with "//" and "/* */" comments taken out; empty lines are
// skipped. False only when the file cannot be opened.
bool for_each_binding_line(const std::string &file_name,
                           const std::function<void(const std::string &line, int line_number)> &visit);

