/*
 * Saves a picture of the window without holding up the drawing thread for the PNG encoding.
 * capture_screenshot reads the pixels on the calling thread, since that needs the GL context, then
 * hands them to a detached thread running save_screenshot_png. RunningWriters, guarded by
 * WritersLock, counts the threads under way: it goes up before a thread starts and down as its
 * last step. Shut-down waits on that count, because a detached thread cannot be joined.
 */
#include "render/screenshot.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "foundation/simulation_clock.h"
#include "render/gl_objects.h"

#include <epoxy/gl.h>
#include <png.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Writers still running; shut-down waits on it.
std::mutex WritersLock;
std::condition_variable WritersDone;
int RunningWriters = 0;

void writer_finished() {
    const std::lock_guard lock(WritersLock);
    --RunningWriters;
    // Wakes the shut-down wait after every finished writer; its predicate decides whether that was
    // the last one.
    WritersDone.notify_all();
}

std::string screenshot_file_name() {
    const calendar_time now = local_time_now();
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%04u-%02u-%02u_%02u-%02u-%02u", unsigned{now.year}, unsigned{now.month},
                  unsigned{now.day}, unsigned{now.hour}, unsigned{now.minute}, unsigned{now.second});
    // The clock's ticks tell apart pictures taken within one second.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string name = std::string(stamp) + "_" + std::to_string(ticks) + ".png";
    // No folder set means the working directory, not the file system's root.
    return Global.screenshot_dir.empty() ? name : Global.screenshot_dir + "/" + name;
}

} // namespace

void capture_screenshot() {
    const int width = Global.window_width;
    const int height = Global.window_height;
    if (width <= 0 || height <= 0) {
        return;
    }
    const bool gles = Global.use_gles;
    const std::size_t pixel_size = gles ? 4 : 3;
    // Each side is at most an int, so the product of these fits in size_t.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // glReadPixels reads from the bound framebuffer, so the default one must be bound to get the
    // window.
    gl::framebuffer_object::unbind();
    // With a pixel pack buffer bound, GL would take the pointer passed to glReadPixels as an
    // offset into that buffer.
    gl::buffer_object::unbind(gl::buffer_object::pixel_pack_buffer);
    // The default alignment of 4 pads rows: 5 RGB pixels would take 16 bytes instead of 15 and
    // skew the picture.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, gles ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * pixel_size);
    {
        const std::lock_guard lock(WritersLock);
        // Counted before the thread exists, so a wait starting right now already sees this writer.
        ++RunningWriters;
    }
    try {
        std::thread(save_screenshot_png, std::move(pixels), width, height).detach();
    } catch (const std::system_error &error) {
        // No thread was started, so the count is taken back here; otherwise shut-down would wait
        // out its whole limit.
        writer_finished();
        write_log(std::string("failed to save a screenshot: ") + error.what(), log_category::general);
    }
}

void save_screenshot_png(std::vector<std::uint8_t> pixels, int width, int height) {
    const bool rgba = Global.use_gles;
    const std::size_t pixel_size = rgba ? 4 : 3;
    if (rgba) {
        // What the window showed is opaque, whatever its alpha channel held.
        for (std::size_t i = 3; i < pixels.size(); i += 4) {
            pixels[i] = 255;
        }
    }
    const std::string name = screenshot_file_name();
    const std::string temporary = name + ".part";
    // libpng gets only a pointer and a stride, so the buffer must hold every row before it is
    // passed on.
    bool saved = pixels.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * pixel_size;
    if (saved) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(width);
        image.height = static_cast<png_uint_32>(height);
        image.format = rgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        // A negative stride starts at the last row: the GL's bottom row ends the image.
        const auto stride = -static_cast<png_int_32>(pixel_size * static_cast<std::size_t>(width));
        saved = png_image_write_to_file(&image, temporary.c_str(), 0, pixels.data(), stride, nullptr) != 0;
        png_image_free(&image);
    }
    saved = replace_with_temporary(temporary, name, saved);
    write_log((saved ? "saved " : "failed to save ") + name, log_category::general);
    // The pixels are released before the writer reports itself finished, as shut-down may go on
    // right after that.
    pixels = {};
    writer_finished();
}

bool wait_for_screenshot_writers(std::chrono::milliseconds limit) {
    std::unique_lock lock(WritersLock);
    // Returns at once with no writers; the predicate also covers spurious wake-ups.
    return WritersDone.wait_for(lock, limit, [] { return RunningWriters == 0; });
}
