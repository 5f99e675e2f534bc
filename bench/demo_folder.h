#pragma once

// The vehicle set-up reads "dynamic/..." from the working directory: while a
// demo_folder lives, the working directory is a folder of its own that links
// to the shipped vehicles (VK38_DATA_DIR, set by the benchmark's target), and
// the logs are off.

#include "foundation/config.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace vk38::bench {

struct demo_folder {
    demo_folder() {
        namespace fs = std::filesystem;
        previous = fs::current_path();
        folder = fs::temp_directory_path() / ("vk38-bench-vehicles-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        fs::create_directory_symlink(fs::path(VK38_DATA_DIR) / "dynamic", folder / "dynamic");
        fs::current_path(folder);
        Global.debug_log = 0;
        Global.disabled_log_types = ~0u;
    }
    ~demo_folder() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    demo_folder(const demo_folder &) = delete;
    demo_folder &operator=(const demo_folder &) = delete;

    std::filesystem::path previous;
    std::filesystem::path folder;
};

} // namespace vk38::bench
