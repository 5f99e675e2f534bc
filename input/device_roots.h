#pragma once

#include <filesystem>

// Where the Linux device back-ends look for hardware. Tests point them at
// trees of their own, so no test sees the machine's real devices.
struct device_roots {
    std::filesystem::path sys{"/sys"};
    std::filesystem::path dev{"/dev"};
    std::filesystem::path proc{"/proc"};
};
