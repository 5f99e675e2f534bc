// dear imgui: Platform Backend for GLFW
// Copied from Dear ImGui 1.86 with VK38's changes (see the .cpp), MIT licence: LICENSE.txt.

#pragma once
#include "imgui.h"      // IMGUI_IMPL_API

struct GLFWwindow;

// The main window's cursor position in window pixels.
typedef void (*ImGui_ImplVk38Glfw_CursorQuery)(double& x, double& y);

IMGUI_IMPL_API bool     ImGui_ImplVk38Glfw_InitForOpenGL(GLFWwindow* window, ImGui_ImplVk38Glfw_CursorQuery query_cursor);
IMGUI_IMPL_API void     ImGui_ImplVk38Glfw_Shutdown();
IMGUI_IMPL_API void     ImGui_ImplVk38Glfw_NewFrame();

// GLFW callbacks: the application calls them from its own callbacks.
IMGUI_IMPL_API void     ImGui_ImplVk38Glfw_MouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
IMGUI_IMPL_API void     ImGui_ImplVk38Glfw_ScrollCallback(GLFWwindow* window, double xoffset, double yoffset);
IMGUI_IMPL_API void     ImGui_ImplVk38Glfw_KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
IMGUI_IMPL_API void     ImGui_ImplVk38Glfw_CharCallback(GLFWwindow* window, unsigned int c);
