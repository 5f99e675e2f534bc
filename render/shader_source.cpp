/*
 * Turns shader file text into source for the GL compiler, plus tables of what the shader expects
 * from a material. assemble_shader_source puts the version line and the FBOUT function in front of
 * the file text. preprocess_shader runs a one-use preprocessor that expands includes first, so
 * that directives inside included text are found too, then takes out the texture and param
 * directives and records them. Bad directives add messages and do not stop the run.
 */
#include "render/shader_source.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <sstream>

namespace gl {

// Built once on first use and shared by reference afterwards; the words are case-sensitive.
const std::unordered_map<std::string, GLenum> &components_by_name() {
    static const std::unordered_map<std::string, GLenum> table{
        {"R", GL_RED},   {"RG", GL_RG},         {"RGB", GL_RGB},
        {"RGBA", GL_RGBA}, {"sRGB", GL_SRGB}, {"sRGB_A", GL_SRGB_ALPHA},
    };
    return table;
}

const std::unordered_map<std::string, param_default> &defaults_by_name() {
    static const std::unordered_map<std::string, param_default> table{
        {"required", param_default::required}, {"nan", param_default::nan},
        {"zero", param_default::zero},         {"one", param_default::one},
        {"ambient", param_default::ambient},   {"diffuse", param_default::diffuse},
        {"specular", param_default::specular},
    };
    return table;
}

namespace {

// The tables are filled before the entry point, so no thread builds them later.
[[maybe_unused]] const bool tables_built = (components_by_name(), defaults_by_name(), true);

// Drops the white space around a field and anything after its first word; a blank field gives an
// empty string.
std::string first_word(const std::string &field) {
    std::istringstream in(field);
    std::string word;
    in >> word;
    return word;
}

// A field that is not a number reads as 0; one too large for 32 bits as the
// largest value, so the range checks refuse it.
std::uint64_t read_unsigned(const std::string &field) {
    const std::string word = first_word(field);
    std::uint64_t value = 0;
    // Parsing stops at the first character that is no digit, so "3px" reads as 3, while "-1" has
    // no leading digit and reads as 0.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error == std::errc::result_out_of_range) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    if (error != std::errc{}) {
        return 0;
    }
    // Capping at 32 bits also keeps the later sum of offset and size from overflowing its 64 bits.
    return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max() : value;
}

// Keeps empty fields, so the argument counts stay exact: "a,,b" gives three fields, and an empty
// text gives one empty field.
std::vector<std::string> split_fields(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        fields.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

class preprocessor {
public:
    // The common text and the reader are held by reference, so both must outlive this object;
    // preprocess_shader uses it within a single call.
    preprocessor(std::string_view name, const std::string &common, const include_reader &reader)
        : name_(name), common_(common), reader_(reader) {}

    preprocessed_shader run(std::string text) {
        bool stopped = false;
        expand_includes(text, 0, stopped);
        run_directives(text, "#texture", [this](const std::vector<std::string> &fields) { texture(fields); });
        run_directives(text, "#param", [this](const std::vector<std::string> &fields) { param(fields); });
        out_.text = std::move(text);
        // The result is moved out, so run is meant to be called once per object.
        return std::move(out_);
    }

private:
    void report(const std::string &message) { out_.messages.push_back("bad shader: " + name_ + ": " + message); }

    // Each included text is expanded before it is put in, which is the same as
    // scanning it again in place, but keeps count of the depth.
    void expand_includes(std::string &text, int depth, bool &stopped) {
        std::size_t position = 0;
        while (!stopped) {
            const std::size_t directive = text.find("#include", position);
            if (directive == std::string::npos) {
                return;
            }
            const std::size_t open = text.find('<', directive);
            const std::size_t close = open == std::string::npos ? open : text.find('>', open);
            if (close == std::string::npos) {
                // An include without its closing bracket stops the expansion at every level,
                // because the flag is shared by the whole recursion. Text expanded so far is still
                // put in by the callers.
                stopped = true;
                return;
            }
            const std::string include = text.substr(open + 1, close - open - 1);
            std::string included;
            // The file's own text is depth 0, so 32 nested levels are expanded and an include
            // found at depth 32 is replaced by nothing. This also ends a file that includes
            // itself.
            if (depth >= include_depth_limit) {
                report("include nesting too deep");
            } else {
                // A file the reader cannot supply counts as empty text, with no message from here.
                included = include == "common" ? common_ : reader_(include).value_or(std::string{});
                expand_includes(included, depth + 1, stopped);
            }
            text.replace(directive, close + 1 - directive, included);
            // Scanning goes on behind the inserted text, which has been expanded already. Starting
            // again at the directive would expand any include left in it a second time, with the
            // depth count lost.
            position = directive + included.size();
        }
    }

    // Calls the handler with the fields of each bracketed directive and cuts the directive out of
    // the text, as the GLSL compiler would not accept it.
    template <typename Handler>
    void run_directives(std::string &text, std::string_view keyword, Handler handle) {
        std::size_t position = 0;
        while (true) {
            const std::size_t directive = text.find(keyword, position);
            if (directive == std::string::npos) {
                return;
            }
            const std::size_t open = text.find('(', directive);
            const std::size_t close = open == std::string::npos ? open : text.find(')', open);
            if (close == std::string::npos) {
                return;
            }
            handle(split_fields(std::string_view(text).substr(open + 1, close - open - 1)));
            text.erase(directive, close + 1 - directive);
            // After the erase the following text begins at this same position, so a directive
            // directly behind is not missed.
            position = directive;
        }
    }

    void texture(const std::vector<std::string> &fields) {
        std::string name;
        std::uint64_t binding = 0;
        GLenum components = GL_SRGB_ALPHA; // for a components word the table does not know
        if (!fields.empty()) {
            name = first_word(fields[0]);
        }
        if (fields.size() > 1) {
            binding = read_unsigned(fields[1]);
        }
        if (fields.size() > 2) {
            const std::string word = first_word(fields[2]);
            const auto found = components_by_name().find(word);
            if (found != components_by_name().end()) {
                components = found->second;
            } else {
                // Only a message: the entry is still recorded with the components set above if the
                // other checks pass.
                report("unknown components: " + word);
            }
        }
        if (fields.size() != 3) {
            report("invalid argument count to #texture");
        } else if (name.empty()) {
            report("empty name");
        } else if (binding >= 8) {
            // Covers numbers that were capped as too large, as well as units from 8 up.
            report("invalid texture binding: " + std::to_string(binding));
        } else {
            // The first directive for a name wins; a later one with the same name is ignored
            // without a message.
            out_.textures.try_emplace(name, texture_entry{static_cast<unsigned>(binding), components});
        }
    }

    void param(const std::vector<std::string> &fields) {
        std::string name;
        std::uint64_t numbers[3] = {0, 0, 0}; // index, offset, size
        param_default fallback = param_default::nan; // for a default word the table does not know
        if (!fields.empty()) {
            name = first_word(fields[0]);
        }
        // Reads as many of the three numbers as there are, so a short directive cannot index past
        // its fields; the count is refused further down.
        for (std::size_t i = 0; i < 3 && i + 1 < fields.size(); ++i) {
            numbers[i] = read_unsigned(fields[i + 1]);
        }
        if (fields.size() > 4) {
            const std::string word = first_word(fields[4]);
            const auto found = defaults_by_name().find(word);
            if (found != defaults_by_name().end()) {
                fallback = found->second;
            } else {
                report("unknown param default: " + word);
            }
        }
        const auto [index, offset, size] = numbers;
        if (fields.size() != 5) {
            report("invalid argument count to #param");
        } else if (name.empty()) {
            report("empty name");
        } else if (index >= 3) {
            report("invalid param binding: " + std::to_string(index));
        } else if (offset > 3) {
            report("invalid offset: " + std::to_string(offset));
        } else if (offset + size > 4) {
            // Keeps a parameter inside one four-component vector: offset 2 with size 2 fills the
            // last two components, while offset 2 with size 3 would reach 5 and is refused.
            report("invalid size: " + std::to_string(size));
        } else {
            // As with textures, the first entry for a name stays. For example, the fields "gloss,
            // 1, 2, 1, one" give component 2 of param[1], with the default one.
            out_.params.try_emplace(name, param_entry{static_cast<unsigned>(index), static_cast<unsigned>(offset),
                                                      static_cast<unsigned>(size), fallback});
        }
    }

    std::string name_;
    const std::string &common_;
    const include_reader &reader_;
    preprocessed_shader out_;
};

} // namespace

std::string assemble_shader_source(std::string_view file_text, bool gles, bool shader_gamma) {
    // GLSL wants the version line before everything else. ES fragment shaders have no default
    // precision for float, and sampler2DShadow has none either, so both are declared here.
    std::string text = gles ? "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n"
                            : "#version 330 core\n";
    text += "vec4 FBOUT(vec4 x) { return ";
    // The gamma curve brightens the middle tones, 0.5 becoming about 0.73, and leaves alpha alone.
    text += shader_gamma ? "vec4(pow(x.rgb, vec3(1.0 / 2.2)), x.a)" : "x";
    text += "; }\n";
    text += file_text;
    return text;
}

preprocessed_shader preprocess_shader(std::string_view shader_name, std::string text, const std::string &common,
                                      const include_reader &read_include) {
    return preprocessor(shader_name, common, read_include).run(std::move(text));
}

bool is_safe_shader_name(std::string_view name) {
    // The empty test must come first, as front() needs a character. The two dots are refused
    // anywhere in the name, so "a..b" fails as well.
    return !name.empty() && name.front() != '/' && name.front() != '\\' && name.find("..") == std::string_view::npos;
}

} // namespace gl
