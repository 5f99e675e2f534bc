#pragma once

#include "model/submodel.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Deepest nesting of sub-models a file may give; the tree walks recurse into
// children, so depth costs stack.
constexpr int submodel_depth_limit = 256;

// Model flag word: bits 0-7 and 16-31 collected from the root.
namespace model_flag {
constexpr std::uint32_t text_built = 0x200;
constexpr std::uint32_t finalized = 0x8000;
} // namespace model_flag

// A loaded 3D model: a tree of sub-models from an ".e3d" or ".t3d" file,
// shared by every user of the file through the model cache. The model owns
// all its sub-models (a binary model as one fixed array, a text model one by
// one) and frees them without walking the tree.
//
// Binary file (".e3d"), little-endian; every chunk is a four-character id and
// a uint32 length that counts its 8 header bytes. One main chunk "E3D0" holds
// sub-chunks, any order, unknown ids skipped:
//   "SUB0"/"SUB1"  records of 256/320 bytes (size (c - 44) x 64 from the 4th id
//                  character; the first 156 bytes are read; at least one record)
//   "TRA0"/"TRA1"  matrices of 16 float32 / float64, column-major
//   "NAM0"         sub-model names, NUL-terminated, back to back
//   "TEX0"         texture names likewise, "\" read as "/"; entry 0 unused
//   "VNT0"         vertices, 8 float32 each, the runs of the sub-models with
//                  vertices back to back in (first vertex, record) order
// Each chunk must fit its parent, each kind appear once, SUB before VNT;
// child and sibling links must name records in range, each record reached at
// most once, none left in a cycle and none nested deeper than the limit; name, matrix and texture indices must
// lie in their tables and the vertex runs in "VNT0". A file that breaks any
// of these is refused whole with a "Bad model: " line.
//
// Text file (".t3d"): see TSubModel::ReadText for one definition; the file is
// definitions one after another, each starting with a label and the parent's
// name ("none" for the top level).
class TModel3d {
public:
    TModel3d();
    ~TModel3d();
    TModel3d(const TModel3d &) = delete;
    TModel3d &operator=(const TModel3d &) = delete;

    // Prefers name + ".e3d" (finalised at once), else name + ".t3d" (finalised
    // here unless dynamic). False, logged, without a root or sub-models.
    bool LoadFromFile(const std::string &name, bool dynamic);
    // False, logged with the reason, for a file refused whole; the model is
    // then left without sub-models.
    bool LoadFromBinFile(const std::string &file_name, bool dynamic);
    bool LoadFromTextFile(const std::string &file_name, bool dynamic);
    // The binary body (after the main header). error tells why it failed.
    bool ReadChunks(byte_cursor &body, bool dynamic, std::string &error);
    // Once: axis change of text models, flags, geometry upload and radii, and
    // the binary copy when "convertmodels" asks for it.
    void FinalizeLoad();
    // Written to a temporary name, then renamed; false, logged, on failure.
    bool SaveToBinFile(const std::string &file_name);

    // The root for an empty name; case ignored.
    TSubModel *FindSubModel(std::string_view name);
    // The model takes the sub-model; without a parent it goes in front of the
    // top level. Returns the stored sub-model.
    TSubModel *AddSubModel(TSubModel *parent, std::unique_ptr<TSubModel> sub);
    // A missing parent (other than "none") is logged and the sub-model goes to
    // the top level. Returns the parent.
    TSubModel *AddSubModelToNamed(const std::string &parent_name, std::unique_ptr<TSubModel> sub);
    int TopLevelCount() const;
    // Clears the sub-model's collected sibling bits (24-31); null when n is not
    // below the count.
    TSubModel *TopLevelSubModel(int n);

    TSubModel *Root() const { return root; }
    std::uint32_t Flags() const { return flags; }
    int SubModelCount() const { return submodel_count; }
    int VertexTotal() const { return vertex_total; }
    const std::string &SourceName() const { return source_name; }
    const std::string &BinaryFileName() const { return binary_file_name; }
    const std::vector<std::string> &Textures() const { return texture_table; }
    const std::vector<std::string> &Names() const { return name_table; }
    const std::vector<glm::mat4> &Matrices() const { return matrix_table; }
    gfx::geometry_handle GeometryBank() const { return geometry_bank; }

private:
    // Forgets every sub-model and table.
    void clear();

    TSubModel *root = nullptr;
    std::uint32_t flags = 0;
    int vertex_total = 0;
    gfx::geometry_handle geometry_bank;
    std::vector<std::string> texture_table;
    std::vector<std::string> name_table;
    std::vector<glm::mat4> matrix_table; // sized once; binary sub-models point into it
    int submodel_count = 0;
    std::string binary_file_name; // while a text model may still be written out
    std::string source_name;

    std::vector<TSubModel> submodel_array;                 // binary model
    std::vector<std::unique_ptr<TSubModel>> owned_submodels; // individually allocated
};
