#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Where the Linux device back-ends look for hardware. Tests point them at
// trees of their own, so no test sees the machine's real devices.
struct device_roots {
    std::filesystem::path sys{"/sys"};
    std::filesystem::path dev{"/dev"};
    std::filesystem::path proc{"/proc"};
};

// The first token of a sysfs or procfs attribute as a number in that base
// ("1dc3" in base 16, "888\t1912" gives 888); none when it is not one.
std::optional<long> attribute_number(const std::filesystem::path &file, int base);

// N of a device name made of the prefix and digits ("hidraw3", "parport0");
// none for other names.
std::optional<unsigned> device_number(std::string_view name, std::string_view prefix);
