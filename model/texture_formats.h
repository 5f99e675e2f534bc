#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>

// The upload's format tables. A lookup of a pair a table lacks gives 0.

struct texture_internal_format_row {
    GLenum outer; // the texture's components, or its S3TC data format
    std::array<GLenum, 6> by_hint; // for the hints in texture_format_hints order
};

inline constexpr std::array<GLenum, 6> texture_format_hints{GL_SRGB_ALPHA, GL_SRGB, GL_RGBA, GL_RGB, GL_RG, GL_RED};

// An RGBA image asked for as GL_SRGB or GL_RGB loses its alpha; a DXT1 image
// asked for as sRGB takes the sRGB-with-alpha form of DXT1.
inline constexpr std::array<texture_internal_format_row, 7> texture_internal_formats{{
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
     {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT,
      GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
      GL_COMPRESSED_RGBA_S3TC_DXT1_EXT}},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
     {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT,
      GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
      GL_COMPRESSED_RGBA_S3TC_DXT3_EXT}},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
     {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT,
      GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
      GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}},
    {GL_RGBA, {GL_SRGB8_ALPHA8, GL_SRGB8, GL_RGBA8, GL_RGB8, GL_RG8, GL_R8}},
    {GL_RGB, {GL_SRGB8, GL_SRGB8, GL_RGB8, GL_RGB8, GL_RG8, GL_R8}},
    {GL_RG, {GL_SRGB8, GL_SRGB8, GL_RG8, GL_RG8, GL_RG8, GL_R8}},
    {GL_RED, {GL_SRGB8, GL_SRGB8, GL_R8, GL_R8, GL_R8, GL_R8}},
}};

// Used with "compresstex", for uncompressed data only.
inline constexpr std::array<std::array<GLenum, 2>, 6> texture_compressed_formats{{
    {GL_SRGB8_ALPHA8, GL_COMPRESSED_SRGB_ALPHA},
    {GL_SRGB8, GL_COMPRESSED_SRGB},
    {GL_RGBA8, GL_COMPRESSED_RGBA},
    {GL_RGB8, GL_COMPRESSED_RGB},
    {GL_RG8, GL_COMPRESSED_RG},
    {GL_R8, GL_COMPRESSED_RED},
}};

// Bytes per 4 x 4 block; a format counts as S3TC exactly when it is listed here.
inline constexpr std::array<std::array<GLenum, 2>, 6> s3tc_block_sizes{{
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 8},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 16},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 16},
}};

constexpr GLenum texture_internal_format(GLenum outer, GLenum hint) {
    for (const texture_internal_format_row &row : texture_internal_formats) {
        if (row.outer != outer) {
            continue;
        }
        for (std::size_t i = 0; i < texture_format_hints.size(); ++i) {
            if (texture_format_hints[i] == hint) {
                return row.by_hint[i];
            }
        }
    }
    return 0;
}

constexpr GLenum texture_compressed_format(GLenum internal_format) {
    for (const auto &[plain, compressed] : texture_compressed_formats) {
        if (plain == internal_format) {
            return compressed;
        }
    }
    return 0;
}

// 0 for a format that is not S3TC.
constexpr int s3tc_block_size(GLenum format) {
    for (const auto &[s3tc, bytes] : s3tc_block_sizes) {
        if (s3tc == format) {
            return static_cast<int>(bytes);
        }
    }
    return 0;
}

// Bytes of one S3TC level; sides below 4 take a whole block.
constexpr std::uint64_t s3tc_level_bytes(std::uint64_t width, std::uint64_t height, int block_size) {
    return ((width + 3) / 4) * ((height + 3) / 4) * static_cast<std::uint64_t>(block_size);
}
