/*
 * Builds a model's tree of sub-models from its text description. LoadFromTextFile loops over the
 * definitions, reading the parent name itself and leaving the rest to ReadText, which takes the
 * fields in a fixed order governed by the type. Input passes through definition_tokens, whose
 * shared ended flag turns reads past the end into defaults, so ReadText tests it at a few points
 * and the loop drops a definition that was cut off. Triangles without given normals get them from
 * smooth_normals once the list is complete, because a corner may share its normal with triangles
 * further on.
 */
#include "model/model3d.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "foundation/parser.h"
#include "foundation/utilities.h"
#include "render/renderer.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace {

// Tokens of one definition; ended is set once the input has run out.
class definition_tokens {
public:
    definition_tokens(cParser &parser, bool &ended) : parser_(parser), ended_(ended) {}

    std::string token(bool to_lower = true) {
        if (!fetch(to_lower)) {
            return {};
        }
        std::string value;
        parser_ >> value;
        return value;
    }
    // Steps over one token whatever it says, so fields whose label is skipped this way are
    // recognised by position alone.
    void skip() {
        if (fetch(true)) {
            token_dropped();
        }
    }
    float number() {
        float value = 0.0f;
        if (fetch(true)) {
            parser_ >> value;
        }
        return value;
    }
    int integer() {
        int value = 0;
        if (fetch(true)) {
            parser_ >> value;
        }
        return value;
    }
    unsigned int unsigned_integer() {
        unsigned int value = 0;
        if (fetch(true)) {
            parser_ >> value;
        }
        return value;
    }
    bool boolean() {
        bool value = false;
        if (fetch(true)) {
            parser_ >> value;
        }
        return value;
    }
    // "true" 2.0, "false" -1.0, else the number.
    float selfillum() {
        if (!fetch(true)) {
            return -1.0f;
        }
        // front is a view that owns no text, so the comparison is finished before token_dropped
        // takes the token out of the parser.
        const std::string_view front = parser_.FrontToken();
        if (front == "true" || front == "false") {
            const bool on = front == "true";
            token_dropped();
            return on ? 2.0f : -1.0f;
        }
        float value = 0.0f;
        parser_ >> value;
        return value;
    }
    // Label, then three numbers 0..255 as a colour 0..1; alpha stays.
    void colour_255(glm::vec4 &colour) {
        skip();
        colour.r = number() / 255.0f;
        colour.g = number() / 255.0f;
        colour.b = number() / 255.0f;
    }
    bool ended() const { return ended_; }

private:
    // The gate in front of the reads above. Once it has failed, ended_ stays set and the parser is
    // not asked again. Lower-casing is chosen here, when the token is fetched, not when it is
    // extracted.
    bool fetch(bool to_lower) {
        if (ended_) {
            return false;
        }
        if (!parser_.FetchTokens(1, to_lower)) {
            ended_ = true;
            return false;
        }
        return true;
    }
    void token_dropped() {
        std::string dropped;
        parser_ >> dropped;
    }

    cParser &parser_;
    bool &ended_;
};

struct keyword_value {
    std::string_view word;
    int value;
};

constexpr keyword_value type_words[] = {
    {"mesh", submodel_type::mesh},   {"point", submodel_type::points}, {"freespotlight", submodel_type::free_spotlight},
    {"text", submodel_type::text},   {"stars", submodel_type::stars},
};

// A word missing here, other than "false", becomes animation_kind::other, and the sub-model still
// counts as animated.
constexpr keyword_value animation_words[] = {
    {"seconds_jump", animation_kind::seconds_jump}, {"minutes_jump", animation_kind::minutes_jump},
    {"hours_jump", animation_kind::hours_jump},     {"hours24_jump", animation_kind::hours24_jump},
    {"seconds", animation_kind::seconds},           {"minutes", animation_kind::minutes},
    {"hours", animation_kind::hours},               {"hours24", animation_kind::hours24},
    {"billboard", animation_kind::billboard},       {"wind", animation_kind::wind},
    {"sky", animation_kind::sky},                   {"ik", animation_kind::ik},
    {"ik11", animation_kind::ik11},                 {"ik21", animation_kind::ik21},
    {"ik22", animation_kind::ik22},                 {"digital", animation_kind::digital},
    {"digiclk", animation_kind::digiclk},
};

template <std::size_t N>
int look_up(const keyword_value (&table)[N], std::string_view word, int fallback) {
    for (const keyword_value &entry : table) {
        if (entry.word == word) {
            return entry.value;
        }
    }
    return fallback;
}


// Exact position, -0 and +0 alike; positions holding a NaN never match.
struct position_key {
    float x, y, z;
    bool operator==(const position_key &) const = default;
};
struct position_hash {
    // Works on raw bits, which differ for -0 and +0 although the keys compare equal, so keys have
    // to come from key_of.
    std::size_t operator()(const position_key &key) const {
        const auto bits = [](float v) { return static_cast<std::size_t>(std::bit_cast<std::uint32_t>(v)); };
        return bits(key.x) * 73856093u ^ bits(key.y) * 19349663u ^ bits(key.z) * 83492791u;
    }
};
// Adding +0 turns -0 into +0 and leaves other numbers as they are, so both zeros end in one map
// entry.
position_key key_of(const glm::vec3 &p) { return {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}; }
bool has_nan(const glm::vec3 &p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

// Unit normal from two edges at the first corner: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). A
// triangle without area, or with a NaN coordinate, fails the length test and gets the zero vector.
glm::vec3 face_normal(const gfx::bank_vertex *t) {
    const glm::vec3 n = glm::cross(t[0].position - t[1].position, t[0].position - t[2].position);
    const float length = glm::length(n);
    return length > 0.0f ? n / length : glm::vec3(0.0f);
}

// Normals of the vertices without an explicit one. A vertex shares its normal
// with the later triangles that touch its position and share a smoothing bit;
// the triangles at a position are found through a map, in index order, so the
// cost grows with the triangles that meet at a point, not with the mesh.
void smooth_normals(gfx::vertex_array &vertices, const std::vector<int> &masks, const std::vector<bool> &explicit_normal,
                    const std::string &name) {
    // Three consecutive vertices form a triangle, so vertex i belongs to triangle i / 3; masks and
    // explicit_normal hold one entry per triangle in the same order.
    const std::size_t triangles = vertices.size() / 3;
    std::vector<glm::vec3> faces(triangles);
    std::unordered_map<position_key, std::vector<std::uint32_t>, position_hash> touching;
    touching.reserve(vertices.size());
    for (std::size_t t = 0; t < triangles; ++t) {
        faces[t] = face_normal(&vertices[3 * t]);
        for (std::size_t k = 0; k < 3; ++k) {
            const glm::vec3 &p = vertices[3 * t + k].position;
            if (!has_nan(p)) {
                std::vector<std::uint32_t> &list = touching[key_of(p)];
                // t rises, so looking at the last entry is enough to keep a triangle from being
                // listed twice when two of its corners coincide. It also leaves the list sorted
                // for the binary search below.
                if (list.empty() || list.back() != t) {
                    list.push_back(static_cast<std::uint32_t>(t));
                }
            }
        }
    }
    constexpr std::size_t unmarked = static_cast<std::size_t>(-1);
    std::vector<std::size_t> copy_from(vertices.size(), unmarked);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const std::size_t own = i / 3;
        // A marked corner was already counted in an earlier triangle's sum; computing it again
        // would give the two corners different normals.
        if (explicit_normal[own] || copy_from[i] != unmarked) {
            continue;
        }
        glm::vec3 sum = faces[own];
        const glm::vec3 p = vertices[i].position;
        // A mask of 0 means flat shading. The NaN test also protects the corner search below,
        // which would run past the triangle looking for a position that equals nothing.
        if (masks[own] != 0 && !has_nan(p)) {
            const std::vector<std::uint32_t> &list = touching[key_of(p)];
            // Starts behind the corner's own triangle: with own 4 and the list {1, 4, 7}, it
            // visits 7. Earlier triangles have had their turn and have marked the corners they
            // took in.
            for (auto it = std::upper_bound(list.begin(), list.end(), static_cast<std::uint32_t>(own));
                 it != list.end(); ++it) {
                const std::size_t t = *it;
                // One common bit suffices: masks 3 and 2 join, 1 and 2 do not.
                if ((masks[t] & masks[own]) == 0) {
                    continue;
                }
                std::size_t shared = 3 * t;
                // Finds which of the three corners lies at p. It stops within the triangle because
                // the map lists t under this position, and -0 and +0 compare equal here as well.
                while (vertices[shared].position != p) {
                    ++shared;
                }
                // A face pointing against the sum gathered so far would cancel it, as (0,0,1) and
                // (0,0,-1) do. It is left out and not marked from here.
                if (glm::dot(faces[t], sum) <= -0.99f) {
                    write_error_log("Bad model: opposite normals in the same smoothing group, check sub-model \"" +
                                        name + "\" for two-sided faces and/or scaling",
                                    log_category::model);
                    continue;
                }
                sum += faces[t];
                // A later corner may overwrite this when masks overlap in part: with masks 1, 2
                // and 3 at one point, the third triangle ends up with the second one's normal.
                copy_from[shared] = i;
            }
        }
        const float length = glm::length(sum);
        if (length > 0.0f) {
            vertices[i].normal = sum / length;
        } else {
            write_log("Bad model: zero length normal vector generated for sub-model \"" + name + "\"",
                      log_category::model);
            vertices[i].normal = faces[own];
        }
    }
    // Marks lead from later triangles back to corners that computed their own normal, so one step
    // reaches the source and no chain has to be followed.
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (copy_from[i] != unmarked) {
            vertices[i].normal = vertices[copy_from[i]].normal;
        }
    }
}

// Room reserved ahead of reading at most; the list grows with what is read,
// so a count in the file cannot make the reader allocate beyond the data.
constexpr std::size_t reserve_limit = 1 << 16;

} // namespace

// Fills this sub-model from the tokens behind its parent name and returns the number of vertices
// kept. A return of 0 is no sign of failure, as transforms have none; a cut-off definition is
// reported through ended, which the caller must test before keeping the sub-model.
int TSubModel::ReadText(cParser &parser, TModel3d &model, bool dynamic, bool &ended) {
    definition_tokens in(parser, ended);
    vertex_count = 0;
    if (in.token() != "type:") {
        write_error_log("Bad model: expected submodel type definition not found while loading model \"" +
                            model.SourceName() + "\"",
                        log_category::general);
    }
    type = look_up(type_words, in.token(), submodel_type::transform);
    in.skip();
    name = in.token(false);
    if (dynamic) {
        // The first "_on" has to end the name: "lamp_on" has 7 characters and its match at 4, so
        // it starts out hidden.
        if (name.size() >= 3 && name.find("_on") == name.size() - 3) {
            visible = 0;
        }
    } else if (name.size() >= 8 && name.compare(0, 8, "Light_On") == 0) {
        visible = 0;
    }
    if (in.token() == "anim:") {
        const std::string word = in.token();
        if (word != "false") {
            flags |= submodel_flag::animated;
            declared_animation = current_animation = look_up(animation_words, word, animation_kind::other);
        }
    }
    // Types numbered below transform also carry ambient and specular colours, a map and triangles;
    // PrepareGeometry uses the same boundary to pick the primitive.
    const bool geometry_type = type < submodel_type::transform;
    if (geometry_type) {
        in.colour_255(ambient);
    }
    in.colour_255(diffuse);
    if (geometry_type) {
        in.colour_255(specular);
        if (name == "cien") {
            specular = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    in.skip();
    selfillum_threshold = in.selfillum();

    if (type == submodel_type::free_spotlight) {
        if (in.token() != "nearattenstart:") {
            write_error_log("Model light parse failure!", log_category::general);
        }
        near_atten_start = in.number();
        in.skip();
        near_atten_end = in.number();
        in.skip();
        near_atten_on = in.boolean();
        in.skip();
        far_atten_decay = in.integer();
        in.skip();
        far_decay_radius = in.number();
        in.skip();
        cos_falloff = cone_cosine(in.number());
        in.skip();
        cos_hotspot = cone_cosine(in.number());
        flags |= submodel_flag::animated | submodel_flag::opaque | submodel_flag::translucent;
        // Stands for the single default vertex added further down, and keeps the count test at the
        // end from clearing the flags just set.
        vertex_count = 1;
    } else if (!geometry_type) {
        if (type == submodel_type::stars) {
            material = GfxRenderer.material_by_name("stars", true);
        }
        flags |= submodel_flag::opaque;
    } else {
        in.skip();
        flag_value = in.boolean();
        in.skip();
        width_value = in.number();
        in.skip();
        opacity = in.number();
        // Values above 1 are percentages: 50 becomes 0.5 and 250 is capped at 1. Exactly 1 counts
        // as fully opaque, not as one per cent.
        if (opacity > 1.0f) {
            opacity = std::min(opacity * 0.01f, 1.0f);
        }
        if (in.token() != "map:") {
            write_error_log("Model map parse failure!", log_category::general);
        }
        const std::string texture = replace_character(in.token(), '\\', '/');
        const bool see_through = opacity < 1.0f;
        if (texture == "none") {
            texture_name = "colored";
            material = GfxRenderer.material_by_name("colored", true);
            flags |= submodel_flag::opaque;
        } else if (texture.find("replacableskin") != std::string::npos) {
            material = -1;
            flags |= see_through ? 0x01u : submodel_flag::opaque;
        } else if (texture == "-1" || texture == "-2" || texture == "-3" || texture == "-4") {
            // The digit picks the skin: "-2" gives material -2 and, when see-through, flag bit 1
            // << 1 = 0x02. The negative number also keeps the sub-model out of the material record
            // lookup below.
            const int skin = texture[1] - '0';
            material = -skin;
            flags |= see_through ? (1u << (skin - 1)) : submodel_flag::opaque;
        } else {
            texture_name = texture;
            material = GfxRenderer.material_by_name(texture, true);
            flags |= see_through ? submodel_flag::translucent : submodel_flag::opaque;
        }
    }
    if (material > 0) {
        const material_def &record = GfxRenderer.material_record(material);
        // NaN marks a value the material does not give. A given opacity replaces the choice made
        // from the map; both flags are cleared first so that one of them remains. Here 0 means
        // translucent, and 0.5 opaque.
        if (!std::isnan(record.opacity)) {
            flags &= ~(submodel_flag::opaque | submodel_flag::translucent);
            flags |= record.opacity == 0.0f ? submodel_flag::translucent : submodel_flag::opaque;
        }
        if (!std::isnan(record.selfillum)) {
            selfillum_threshold = record.selfillum;
        }
    }

    in.skip();
    float max_distance = in.number();
    in.skip();
    const float min_distance = in.number();
    in.skip();
    // A far limit of zero or less is replaced by 15000. Both limits are stored squared, here
    // 225,000,000, so they must be compared with squared distances.
    if (max_distance <= 0.0f) {
        max_distance = 15000.0f;
    }
    max_distance_sq = max_distance * max_distance;
    min_distance_sq = min_distance * min_distance;

    own_matrix = std::make_unique<glm::mat4>(1.0f);
    matrix = own_matrix.get();
    // The numbers come column by column: the fifth lands in column 1, row 0, and the thirteenth to
    // fifteenth form the translation.
    for (int i = 0; i < 16; ++i) {
        (*matrix)[i / 4][i % 4] = in.number();
    }
    if (!is_identity_matrix(*matrix)) {
        flags |= submodel_flag::has_matrix;
        check_matrix_scaling(*this);
    }
    // Defaults read since the end would pass for real values, so the sub-model is given up before
    // its vertices.
    if (in.ended()) {
        return 0;
    }

    if (type == submodel_type::stars) {
        in.skip();
        const int count = in.integer();
        if (count < 0) {
            write_error_log("Bad model: negative star count in sub-model \"" + name + "\"", log_category::model);
        }
        vertices.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), reserve_limit));
        for (int i = 0; i < count && !in.ended(); ++i) {
            if (i % 3 == 0) {
                in.skip();
            }
            gfx::bank_vertex star;
            star.position.x = in.number();
            star.position.y = in.number();
            star.position.z = in.number();
            const unsigned int colour = in.unsigned_integer();
            in.skip();
            // The colour is packed with red in the lowest byte: 0x0080ff gives red 1, green about
            // 0.502, blue 0. It travels in the normal, which is why PrepareTransforms leaves the
            // normals of stars alone.
            star.normal = glm::vec3(static_cast<float>(colour & 0xffu), static_cast<float>((colour >> 8) & 0xffu),
                                    static_cast<float>((colour >> 16) & 0xffu)) /
                          255.0f;
            if (!in.ended()) {
                vertices.push_back(star);
            }
        }
        vertex_count = static_cast<int>(vertices.size());
    } else if (type == submodel_type::free_spotlight) {
        vertices.assign(1, gfx::bank_vertex{});
    } else if (geometry_type) {
        in.skip();
        const std::string count_text = in.token();
        if (!count_text.empty() && count_text[0] == '*') {
            write_error_log("Vertices reference not yet supported!", log_category::general);
            vertex_count = 0;
        } else {
            const int count = parse_int(count_text, 0);
            // Vertices come in threes. The sign needs a test of its own, as -3 % 3 is 0.
            if (count % 3 != 0 || count < 0) {
                vertex_count = 0;
                write_error_log("Mesh error, (iNumVertices=" + std::to_string(count) + ")%3<>0",
                                log_category::general);
                return 0;
            }
            if (count == 0) {
                type = submodel_type::transform;
            }
            vertices.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), reserve_limit));
            std::vector<int> masks;
            std::vector<bool> explicit_normal;
            gfx::bank_vertex corner[3];
            for (int read = 0; read < count && !in.ended(); read += 3) {
                // -1 announces a normal for each corner between its position and texture
                // coordinates; other values are a bit mask of smoothing groups.
                const int smoothing = in.integer();
                const bool given = smoothing == -1;
                for (gfx::bank_vertex &vertex : corner) {
                    vertex = gfx::bank_vertex{};
                    vertex.position.x = in.number();
                    vertex.position.y = in.number();
                    vertex.position.z = in.number();
                    if (given) {
                        vertex.normal.x = in.number();
                        vertex.normal.y = in.number();
                        vertex.normal.z = in.number();
                    }
                    vertex.texture.x = in.number();
                    vertex.texture.y = in.number();
                }
                if (in.ended()) {
                    break;
                }
                const glm::vec3 a = corner[0].position;
                const glm::vec3 b = corner[1].position;
                const glm::vec3 c = corner[2].position;
                // A triangle without area has no direction to derive a normal from. One with a NaN
                // coordinate passes this test, because NaN equals nothing, and smooth_normals has
                // its own NaN checks for it.
                if (glm::cross(b - a, c - a) == glm::vec3(0.0f)) {
                    write_log("Bad model: degenerated triangle ignored in: \"" + name + "\", vertices " +
                                  std::to_string(read + 1) + "-" + std::to_string(read + 3),
                              log_category::model);
                    continue;
                }
                if (glm::length(b - a) > 1000.0f || glm::length(c - b) > 1000.0f || glm::length(a - c) > 1000.0f) {
                    write_log("Bad model: too large triangle ignored in: \"" + name + "\"", log_category::model);
                    continue;
                }
                for (gfx::bank_vertex &vertex : corner) {
                    // Negated so that a NaN length is reported too. The vertex is kept either way,
                    // and the number logged is its index among the kept vertices.
                    if (given && !(glm::dot(vertex.normal, vertex.normal) > 0.0f)) {
                        write_log("Bad model: zero length normal vector specified in: \"" + name + "\", vertex " +
                                      std::to_string(vertices.size()),
                                  log_category::model);
                    }
                    vertices.push_back(vertex);
                }
                // Given normals get mask 0, so no neighbour shares with them and overwrites them.
                // Both lists grow only for kept triangles, which keeps them in step with vertices.
                masks.push_back(given ? 0 : smoothing);
                explicit_normal.push_back(given);
            }
            if (in.ended()) {
                return 0;
            }
            smooth_normals(vertices, masks, explicit_normal, name);
            vertex_count = static_cast<int>(vertices.size());
        }
    }
    // Without vertices the low six bits, among them the skin bits 0x01 to 0x08, are cleared, so
    // CollectFlags does not pass them on to the parent.
    if (vertex_count < 1) {
        flags &= ~0x3fu;
    }
    return vertex_count;
}

// A parent is looked up among the sub-models stored so far, so it has to be defined before its
// children. Sub-models ahead of a cut-off stay in the model, and the load still counts as a
// success with them.
bool TModel3d::LoadFromTextFile(const std::string &file_name, bool dynamic) {
    write_log("Loading text format 3d model data from \"" + file_name + "\"...", log_category::model);
    flags |= model_flag::text_built;
    cParser parser(file_name, cParser::buffer_FILE);
    bool ended = false;
    std::string label = parser.NextToken<std::string>(true);
    vertex_total = 0;
    while (!label.empty()) {
        const std::string parent_name = parser.NextToken<std::string>(false);
        if (parent_name.empty()) {
            break;
        }
        auto sub = std::make_unique<TSubModel>();
        const int count = sub->ReadText(parser, *this, dynamic, ended);
        if (ended) {
            // Only complete definitions are kept.
            write_error_log("Bad model: sub-model \"" + sub->name + "\" cut off by the end of the file" +
                                file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber()),
                            log_category::model);
            break;
        }
        vertex_total += count;
        // Taken before sub is moved from, since the unique_ptr is empty afterwards.
        TSubModel *stored = sub.get();
        TSubModel *parent = FindSubModel(parent_name);
        int depth = 1;
        // Counts the levels down to the new sub-model: 1 without a parent, 2 under a top-level
        // one. Walks such as FindInTree and CollectFlags recurse once per level, so the limit also
        // bounds their stack.
        for (const TSubModel *up = parent; up != nullptr; up = up->parent) {
            ++depth;
        }
        if (parent != nullptr && depth > submodel_depth_limit) {
            write_error_log("Bad model: sub-model \"" + stored->name + "\" nested too deep, put on the top level" +
                                file_line_suffix(parser.CurrentFileName(), parser.CurrentLineNumber()),
                            log_category::model);
            AddSubModel(nullptr, std::move(sub));
            stored->parent = nullptr;
        } else {
            stored->parent = AddSubModelToNamed(parent_name, std::move(sub));
        }
        label = parser.NextToken<std::string>(true);
    }
    if ((Global.convert_models & 0x4) != 0 && dynamic && root != nullptr) {
        // Several top-level sub-models are gathered under one new root. AddChild sets the parent
        // for the whole chain, and owned_submodels holds the object before root points to it.
        if (root->next != nullptr) {
            auto single = std::make_unique<TSubModel>();
            TSubModel *top = single.get();
            TSubModel *former = root;
            owned_submodels.push_back(std::move(single));
            top->AddChild(former);
            root = top;
            ++submodel_count;
        }
        root->flags |= submodel_flag::animated;
    }
    return root != nullptr && submodel_count > 0;
}
