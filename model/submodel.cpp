/*
 * Links sub-models into a tree by child, next and parent, and walks it. Loops follow next and
 * recursion follows child, so long chains cost no stack. PrepareTransforms changes the axes of
 * matrices and vertices, and PrepareGeometry passes the vertices to the renderer and derives radii
 * from them, so it belongs after PrepareTransforms. CollectFlags gathers the flags of subtrees and
 * later siblings into the upper bytes of a node's flags.
 */
#include "model/submodel.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "render/renderer.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

const void *current_animation_stamp = nullptr;
std::string_view current_display_text;

TSubModel::TSubModel() = default;
TSubModel::~TSubModel() = default;

// A value above 1 is taken as a full angle in degrees and halved: 90 gives cos 45°, about 0.707. A
// value up to 1 is taken as a cosine and returned unchanged.
float cone_cosine(float value) {
    return value > 1.0f ? static_cast<float>(std::cos(value * 0.5 * M_PI / 180.0)) : value;
}

bool is_identity_matrix(const glm::mat4 &matrix) { return matrix == glm::mat4(1.0f); }

// Maps (x, y, z) to (-x, z, y) in each column, which equals multiplying from the left: results of
// the matrix change axes, its inputs do not. The translation (1, 2, 3) becomes (-1, 3, 2), and a
// second call undoes the first.
glm::mat4 swap_model_axes(const glm::mat4 &matrix) {
    glm::mat4 m = matrix;
    for (int column = 0; column < 4; ++column) {
        const glm::vec4 v = m[column];
        m[column] = glm::vec4(-v.x, v.z, v.y, v.w);
    }
    return m;
}

std::string format_scale_factors(const glm::vec3 &factors) { return format_xyz(glm::dvec3(factors)); }

void check_matrix_scaling(TSubModel &sub) {
    if (sub.matrix == nullptr) {
        return;
    }
    const glm::mat4 &m = *sub.matrix;
    const glm::vec3 lengths(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
    const auto off = [](float length) { return std::abs(length - 1.0f) > 0.01f; };
    if (!(off(lengths.x) || off(lengths.y) || off(lengths.z))) {
        return;
    }
    write_error_log("Bad model: transformation matrix for sub-model \"" + sub.name +
                        "\" imposes geometry scaling (factors: " + format_scale_factors(lengths) + ")",
                    log_category::model);
    // The column lengths (2, 2, 2) give 1 and (1, 1, 1.5) give 2. With lengths within 0.01 of 1
    // the function has already returned and scaling_kind is left as it was.
    const bool uniform = std::abs(lengths.x - lengths.y) < 0.01f && std::abs(lengths.y - lengths.z) < 0.01f;
    sub.scaling_kind = uniform ? 1 : 2;
}

// added may head a chain, whose members go in front of the existing children: C->D added to A
// gives C->D->A. Parents are set before the chains are joined, so the walk stays in the new part.
// Null is acceptable only while there are no children.
void TSubModel::AddChild(TSubModel *added) {
    for (TSubModel *sub = added; sub != nullptr; sub = sub->next) {
        sub->parent = this;
    }
    if (child != nullptr) {
        added->AppendSibling(child);
    }
    child = added;
}

// Links at the end of the chain without setting parents; that is left to the caller.
void TSubModel::AppendSibling(TSubModel *other) {
    TSubModel *last = this;
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = other;
}

namespace {

bool names_match(std::string_view a, std::string_view b, bool ignore_case) {
    if (a.empty() || a.size() != b.size()) {
        return false;
    }
    if (!ignore_case) {
        return a == b;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

TSubModel *TSubModel::FindInTree(std::string_view wanted, bool ignore_case) {
    // The order of a search that recurses into the next sibling before the
    // child: the chain's own names first, then the subtrees from the last
    // element back. Only children recurse, so a long chain costs no stack.
    std::vector<TSubModel *> chain;
    for (TSubModel *sub = this; sub != nullptr; sub = sub->next) {
        if (names_match(sub->name, wanted, ignore_case)) {
            return sub;
        }
        chain.push_back(sub);
    }
    // With A->B, where A has child C and B has child D, the order is A, B, D, C. It decides which
    // sub-model is returned when a name occurs twice.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->child != nullptr) {
            if (TSubModel *found = (*it)->child->FindInTree(wanted, ignore_case)) {
                return found;
            }
        }
    }
    return nullptr;
}

int TSubModel::ChildTotal() const { return child == nullptr ? 0 : 1 + child->SiblingCount(); }

int TSubModel::SiblingCount() const {
    int count = 0;
    for (const TSubModel *sub = next; sub != nullptr; sub = sub->next) {
        ++count;
    }
    return count;
}

void TSubModel::GetModelTransform(glm::mat4 &out) const {
    out = matrix != nullptr ? *matrix : glm::mat4(1.0f);
    for (const TSubModel *up = parent; up != nullptr; up = up->parent) {
        if (up->matrix != nullptr) {
            // The ancestor goes on the left, so a point passes through the sub-model's own matrix
            // first and the top-level one last. A missing matrix counts as identity.
            out = *up->matrix * out;
        }
    }
}

void TSubModel::GetModelOffset(glm::vec3 &out, float threshold) const {
    glm::mat4 transform;
    GetModelTransform(transform);
    out = glm::vec3(transform * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    // Below the threshold, the average of the transformed vertices replaces the origin; a
    // sub-model without vertices keeps the origin. The vertices come from the renderer once
    // geometry exists.
    if (glm::length(out) < threshold) {
        const gfx::vertex_array &list = geometry ? GfxRenderer.geometry_vertices(geometry) : vertices;
        if (!list.empty()) {
            glm::dvec3 sum(0.0);
            for (const gfx::bank_vertex &vertex : list) {
                sum += glm::dvec3(transform * glm::vec4(vertex.position, 1.0f));
            }
            out = glm::vec3(sum / static_cast<double>(list.size()));
        }
    }
    if ((flags & submodel_flag::own_allocation) != 0 && (!Global.driver_frame_done || !vertices.empty())) {
        out = glm::vec3(-out.x, out.z, out.y);
    }
}

float TSubModel::HighestVertexHeight(const glm::mat4 &transform) const {
    if (type != submodel_type::mesh) {
        return 0.0f;
    }
    const gfx::vertex_array &list = geometry ? GfxRenderer.geometry_vertices(geometry) : vertices;
    // Starting at 0 makes 0 the least result, even for a mesh lying wholly below it.
    float highest = 0.0f;
    for (const gfx::bank_vertex &vertex : list) {
        highest = std::max(highest, (transform * glm::vec4(vertex.position, 1.0f)).y);
    }
    return highest;
}

void TSubModel::CurrentOffset(glm::vec3 &out) const {
    out = translation;
    if (matrix != nullptr) {
        out += glm::vec3((*matrix)[3]);
    }
}

namespace {

// Sets on sub; with siblings on each following sibling too (which then do not
// walk their own siblings again); with children on the subtree below each.
template <typename Setter>
void walk_levels(TSubModel *sub, bool children, bool siblings, const Setter &set) {
    for (TSubModel *at = sub; at != nullptr; at = siblings ? at->next : nullptr) {
        set(*at);
        // The subtree is walked with siblings on even if the caller turned them off: the children
        // of sub are siblings of one another, while the siblings of sub itself stay untouched.
        if (children && at->child != nullptr) {
            walk_levels(at->child, true, true, set);
        }
    }
}

} // namespace

void TSubModel::SetEmissionLevel(float level, bool children, bool siblings) {
    walk_levels(this, children, siblings, [level](TSubModel &sub) { sub.fourth_colour.a = level; });
}

void TSubModel::SetLightOutputLevel(float level, bool children, bool siblings) {
    walk_levels(this, children, siblings, [level](TSubModel &sub) { sub.light_output = level; });
}

void TSubModel::SetLightColour(const glm::vec3 &colour, bool children, bool siblings) {
    walk_levels(this, children, siblings, [&colour](TSubModel &sub) {
        if (sub.type == submodel_type::free_spotlight) {
            sub.light_colour_override = colour;
        }
    });
}

void TSubModel::SetName(std::string text) {
    if ((flags & submodel_flag::own_allocation) != 0) {
        name = std::move(text);
    }
}

void TSubModel::SetTextureName(std::string text) {
    if ((flags & submodel_flag::own_allocation) != 0) {
        texture_name = std::move(text);
    }
}

std::uint32_t TSubModel::CollectFlags() {
    // The chain is handled from its end back, so each element meets the
    // collected bits of the chain that follows it; only children recurse.
    std::vector<TSubModel *> chain;
    for (TSubModel *sub = this; sub != nullptr; sub = sub->next) {
        chain.push_back(sub);
    }
    std::uint32_t following = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        TSubModel &sub = **it;
        std::uint32_t c = 0;
        if (sub.child != nullptr) {
            if (sub.child->material != 0 && sub.child->material != sub.material) {
                sub.child->flags |= submodel_flag::material_change;
            }
            c = sub.child->CollectFlags();
            // Bits 16 to 23 collect what lies below: the child's own low byte, its lower levels
            // (already in place) and its siblings (from bits 24 to 31). A result c of 0x20000010
            // adds 0x300000.
            sub.flags |= (c << 16 | c >> 8 | c) & 0xff0000u;
            if (sub.type == submodel_type::text) {
                for (TSubModel *glyph = sub.child; glyph != nullptr; glyph = glyph->next) {
                    // Clears bits 24 to 29, part of the siblings' share, from each glyph. The
                    // parent has already taken its bits from c, so it is not affected.
                    glyph->flags &= 0xc0ffffffu;
                }
            }
        }
        if (sub.next != nullptr) {
            if ((sub.material != 0 && sub.material != sub.next->material) || (c & 0x800000u) != 0) {
                sub.flags |= submodel_flag::material_change;
            }
            const std::uint32_t s = following;
            // The top byte collects the next element's own, child and sibling bits. following
            // already covers the whole rest of the chain, which is why the chain is worked from
            // the back.
            sub.flags |= ((s >> 24 | s >> 16 | s) & 0xffu) << 24;
        }
        following = sub.flags;
    }
    return flags;
}

void TSubModel::PrepareTransforms(bool convert) {
    for (TSubModel *sub = this; sub != nullptr; sub = sub->next) {
        // Going down a branch, the axis change is made once: in the first matrix met, or in the
        // vertices of a node that has none, whose children are then converted in turn.
        if ((sub->flags & (submodel_flag::animated | submodel_flag::has_matrix)) != 0) {
            if (convert) {
                // An animated sub-model without a matrix gets one to carry the axis change.
                if (sub->matrix == nullptr) {
                    sub->own_matrix = std::make_unique<glm::mat4>(1.0f);
                    sub->matrix = sub->own_matrix.get();
                }
                sub->flags |= submodel_flag::has_matrix;
                glm::mat4 &m = *sub->matrix;
                m = swap_model_axes(m);
                // Happens when the matrix was itself this axis change, since applying it twice
                // cancels out.
                if (is_identity_matrix(m)) {
                    sub->flags &= ~submodel_flag::has_matrix;
                }
            }
            if (sub->child != nullptr) {
                // The converted matrix carries the axis change for the subtree.
                sub->child->PrepareTransforms(false);
            } else if ((Global.convert_models & 0x2) != 0 &&
                       (sub->flags & (submodel_flag::has_matrix | submodel_flag::animated)) ==
                           submodel_flag::has_matrix &&
                       sub->matrix != nullptr) {
                // A leaf with a fixed matrix has it worked into its vertices. m is a copy, and the
                // matrix is reset afterwards so the transform is not applied twice.
                const glm::mat4 m = *sub->matrix;
                const glm::mat3 rotation(m);
                for (gfx::bank_vertex &vertex : sub->vertices) {
                    vertex.position = glm::vec3(m * glm::vec4(vertex.position, 1.0f));
                    // A star's normal holds its colour, as ReadText stored it, and must not be
                    // turned.
                    if (sub->type != submodel_type::stars) {
                        const glm::vec3 n = rotation * vertex.normal;
                        const float length = glm::length(n);
                        vertex.normal = length > 0.0f ? n / length : glm::vec3(0.0f);
                    }
                }
                *sub->matrix = glm::mat4(1.0f);
                sub->flags &= ~submodel_flag::has_matrix;
            }
        } else if (convert) {
            for (gfx::bank_vertex &vertex : sub->vertices) {
                vertex.position = glm::vec3(-vertex.position.x, vertex.position.z, vertex.position.y);
                if (sub->type != submodel_type::stars) {
                    vertex.normal = glm::vec3(-vertex.normal.x, vertex.normal.z, vertex.normal.y);
                }
            }
            if (sub->child != nullptr) {
                sub->child->PrepareTransforms(true);
            }
        }
    }
}

void TSubModel::PrepareGeometry(int &offset, gfx::geometry_handle bank) {
    for (TSubModel *sub = this; sub != nullptr; sub = sub->next) {
        if (sub->child != nullptr) {
            sub->child->PrepareGeometry(offset, bank);
        }
        if (!sub->vertices.empty()) {
            // offset runs on through the tree, children first: a lone child with 6 vertices
            // starting at 0 puts its parent at 6.
            sub->first_vertex = offset;
            offset += static_cast<int>(sub->vertices.size());
            const int primitive = sub->type < submodel_type::transform ? sub->type : gfx::primitive::points;
            sub->geometry = GfxRenderer.add_geometry(sub->vertices, bank, primitive);
        }
        if (sub->geometry) {
            glm::vec3 centre;
            sub->GetModelOffset(centre, std::numeric_limits<float>::max());
            float r = sub->radius;
            for (const gfx::bank_vertex &vertex : GfxRenderer.geometry_vertices(sub->geometry)) {
                r = std::max(r, glm::length(vertex.position + centre));
            }
            sub->radius = r;
            // The top-level ancestor ends with a radius no smaller than those found in its tree;
            // levels between keep their own.
            TSubModel *top = sub;
            while (top->parent != nullptr) {
                top = top->parent;
            }
            top->radius = std::max(top->radius, r);
        }
    }
}
