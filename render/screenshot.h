#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole window ("width" x "height") from the default framebuffer's
// current read buffer and starts a detached thread that writes it as a PNG
// file. Call it before the buffers are swapped: the back buffer is undefined
// after the swap. A window of no pixels takes no picture.
void capture_screenshot();

// The writing thread's body: the picture as read (rows bottom first, RGB on
// desktop GL, RGBA on GL ES) becomes "screenshotsdir" + "/" + local time +
// "_" + steady clock ticks + ".png", written under a temporary name and
// renamed. Logs "saved " or "failed to save " and the file name.
void save_screenshot_png(std::vector<std::uint8_t> pixels, int width, int height);

// Shut-down: waits until every writer has finished, or the time is up; true
// when none is left.
bool wait_for_screenshot_writers(std::chrono::milliseconds limit);
