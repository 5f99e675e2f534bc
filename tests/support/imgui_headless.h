#pragma once

#include <imgui.h>

namespace vk38::test {

// A current interface library context with no back-ends: frames can be built
// and their windows inspected, nothing is drawn. A 60 Hz time step, the font
// atlas built, no settings file. ImGui::DestroyContext ends it.
inline void create_headless_imgui(float width, float height) {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char *pixels = nullptr;
    int atlas_width = 0;
    int atlas_height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &atlas_width, &atlas_height);
}

} // namespace vk38::test
