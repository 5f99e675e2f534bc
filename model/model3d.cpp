/*
 * Chooses which file a model comes from, finalises the tree built from it and hands out its
 * sub-models. Loading leaves the root, the sub-model count and the vertex total behind, and
 * FinalizeLoad works from these, so it has to run after the tree is complete. Trees built through
 * AddSubModel are marked, and that mark makes FinalizeLoad prepare their transforms first.
 */
#include "model/model3d.h"

#include "foundation/config.h"
#include "foundation/file_names.h"
#include "foundation/log.h"
#include "render/renderer.h"

TModel3d::TModel3d() = default;
TModel3d::~TModel3d() = default;

// Sub-models hold bare pointers to each other and into matrix_table, so all of it goes together.
// The geometry bank stays, and ReadChunks reuses it.
void TModel3d::clear() {
    root = nullptr;
    submodel_count = 0;
    vertex_total = 0;
    texture_table.clear();
    name_table.clear();
    matrix_table.clear();
    submodel_array.clear();
    owned_submodels.clear();
}

bool TModel3d::LoadFromFile(const std::string &name, bool dynamic) {
    source_name = name;
    binary_file_name = name + ".e3d";
    if (file_is_readable(binary_file_name)) {
        if (LoadFromBinFile(binary_file_name, dynamic)) {
            // Emptied before finalising, because FinalizeLoad writes a copy only while this name
            // is set; a model just read from binary is not written out again.
            binary_file_name.clear();
            FinalizeLoad();
        }
        // A refused binary file does not fall back to the text file; the null root is reported
        // below.
        binary_file_name.clear();
    } else if (file_is_readable(name + ".t3d")) {
        LoadFromTextFile(name + ".t3d", dynamic);
        if (!dynamic) {
            FinalizeLoad();
        }
    }
    if (root == nullptr || submodel_count <= 0) {
        write_error_log("Bad model: failed to load 3d model \"" + name + "\"", log_category::general);
        return false;
    }
    return true;
}

void TModel3d::FinalizeLoad() {
    // A second call does nothing. A null root returns without setting the bit, so a later call can
    // still finalise.
    if ((flags & model_flag::finalized) != 0 || root == nullptr) {
        return;
    }
    if ((flags & model_flag::text_built) != 0) {
        root->PrepareTransforms(true);
    }
    // The model keeps the collected pass bytes, not the root's own middle byte.
    flags |= (root->CollectFlags() & 0xffff00ffu) | model_flag::finalized;
    if (vertex_total != 0) {
        if (!geometry_bank) {
            geometry_bank = GfxRenderer.new_geometry_bank();
        }
        int offset = 0;
        root->PrepareGeometry(offset, geometry_bank);
    }
    if (Global.convert_models > 0 && !binary_file_name.empty()) {
        SaveToBinFile(binary_file_name);
        binary_file_name.clear();
    }
}

TSubModel *TModel3d::FindSubModel(std::string_view name) {
    if (name.empty()) {
        return root;
    }
    return root != nullptr ? root->FindInTree(name, true) : nullptr;
}

TSubModel *TModel3d::AddSubModel(TSubModel *parent, std::unique_ptr<TSubModel> sub) {
    TSubModel *added = sub.get();
    owned_submodels.push_back(std::move(sub));
    if (parent != nullptr) {
        parent->AddChild(added);
    } else {
        if (root != nullptr) {
            added->AppendSibling(root);
        }
        root = added;
    }
    ++submodel_count;
    flags |= model_flag::text_built;
    return added;
}

TSubModel *TModel3d::AddSubModelToNamed(const std::string &parent_name, std::unique_ptr<TSubModel> sub) {
    TSubModel *parent = FindSubModel(parent_name);
    // An empty parent name yields the root from FindSubModel, so it counts as missing only in an
    // empty model.
    if (parent == nullptr && parent_name != "none") {
        write_error_log("Bad model: parent for sub-model \"" + sub->name +
                            "\" doesn't exist or is located later in the model data",
                        log_category::model);
    }
    AddSubModel(parent, std::move(sub));
    return parent;
}

int TModel3d::TopLevelCount() const {
    int count = 0;
    for (const TSubModel *sub = root; sub != nullptr; sub = sub->next) {
        ++count;
    }
    return count;
}

TSubModel *TModel3d::TopLevelSubModel(int n) {
    TSubModel *sub = root;
    for (int i = 0; i < n && sub != nullptr; ++i) {
        sub = sub->next;
    }
    // A negative n skips the loop with sub still at the root, hence its own test.
    if (n < 0 || sub == nullptr) {
        return nullptr;
    }
    sub->flags &= 0x00ffffffu;
    return sub;
}
