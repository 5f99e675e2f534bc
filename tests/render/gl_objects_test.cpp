/*
 * Runs the GL wrappers and geometry banks against a real driver, once on desktop OpenGL 3.3 and
 * once on OpenGL ES 3.0. Results are checked in three ways: by asking GL for its state, by reading
 * back pixels, and by counting the calls that reach the driver. The counts matter because the
 * wrappers remember what is bound and skip repeated binds, so a stale record shows up as a missing
 * call. A gl_call_counter is therefore created after the objects under test, to leave their setup
 * out of the count. The last test needs no context.
 */
#include "render/geometry_bank.h"
#include "render/gl_objects.h"
#include "render/gl_shader.h"
#include "render/postfx.h"
#include "render/renderer.h"
#include "render/uniform_blocks.h"

#include "foundation/config.h"
#include "foundation/log.h"
#include "tests/render/gl_call_counter.h"
#include "tests/support/gl_test_support.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using vk38::test::gl_call_counter;

// The three blocks in use, so each is active and its layout can be read back.
constexpr const char *probe_vertex = R"(#include <common>
#texture (diffuse, 5, R)
layout(location = 0) in vec3 v_vert;
void main()
{
	gl_Position = projection * lightview * modelview * vec4(v_vert, 1.0);
}
)";

// Declares diffuse on unit 2 where the vertex shader says 5, so the order of attachment can be
// observed, and spare on unit 9, which is refused. The factors 0.001 and 0.0 keep the sampler,
// time and opacity in use with hardly any effect on the colour.
constexpr const char *probe_fragment = R"(#include <common>
#texture (diffuse, 2, sRGB_A)
#param (colour, 0, 0, 3, diffuse)
#texture (spare, 9, R)
uniform sampler2D diffuse;
out vec4 out_color;
void main()
{
	vec3 lit = ambient + fog_color + lights[0].color * float(lights_count) + vec3(texture(diffuse, vec2(0.5)).r * 0.001);
	out_color = FBOUT(vec4(param[0].rgb + lit, 1.0 + 0.0 * (time + opacity)));
}
)";

// Shaders that include the model and scene blocks of "common" only (they come
// last there): their program has no light block.
constexpr const char *unlit_vertex = R"(#include <blocks.glsl>
layout(location = 0) in vec3 v_vert;
void main()
{
	gl_Position = projection * modelview * vec4(v_vert, 1.0);
}
)";

constexpr const char *unlit_fragment = R"(#include <blocks.glsl>
out vec4 out_color;
void main()
{
	out_color = FBOUT(param[0]);
}
)";

// Multiplying f_coords by 0 uses the input of quad.vert without changing the result, which is
// plain green.
constexpr const char *fill_fragment = R"(in vec2 f_coords;
out vec4 out_color;
void main()
{
	out_color = FBOUT(vec4(0.0, 1.0, 0.0, 1.0) + vec4(f_coords * 0.0, 0.0, 0.0));
}
)";

// The parameter is true for OpenGL ES and false for desktop. Each test gets its own window,
// context and directory of shader files, so nothing carries over except the global records, which
// SetUp and TearDown reset.
class GlObjects : public vk38::test::TempDirTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        VK38_REQUIRE_DISPLAY();
        reset_global_config();
        reset_log_state();
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        window = std::make_unique<vk38::test::gl_window>(64, 64, GetParam());
        ASSERT_NE(window->get(), nullptr) << (GetParam() ? "no OpenGL ES 3.0 context" : "no OpenGL 3.3 context");
        // Set after the configuration reset and before any shader text is built, so that the text
        // and the context are of the same kind.
        Global.use_gles = GetParam();
        // A new context has nothing bound. Records left from an earlier one would make the
        // wrappers skip binds that are needed.
        gl::reset_binding_records();
        gl::build_glsl_common();
        write_file("shaders/probe.vert", probe_vertex);
        write_file("shaders/probe.frag", probe_fragment);
        // Cuts the common text from the model block to its end, which drops the light block.
        // MAX_PARAMS is defined before the cut, so it has to be supplied again for the param
        // array.
        const std::size_t blocks = gl::glsl_common.find("layout(std140) uniform model_ubo");
        ASSERT_NE(blocks, std::string::npos);
        write_file("shaders/blocks.glsl", "const uint MAX_PARAMS = 3U;\n" + gl::glsl_common.substr(blocks));
        write_file("shaders/unlit.vert", unlit_vertex);
        write_file("shaders/unlit.frag", unlit_fragment);
        write_file("shaders/postfx_fill.frag", fill_fragment);
        std::ifstream quad(vk38::test::source_dir() / "data/shaders/quad.vert");
        std::stringstream text;
        text << quad.rdbuf();
        write_file("shaders/quad.vert", text.str());
    }

    void TearDown() override {
        // SetUp may have stopped before a context existed, in which case there is nothing to
        // release. Otherwise the shared effect objects and the banks must go while the context is
        // still current, hence before window.reset() and glfwTerminate().
        if (window && window->get() != nullptr) {
            gl::postfx::release_shared();
            banks.reset();
            gl::reset_binding_records();
        }
        window.reset();
        glfwTerminate();
        reset_log_state();
        reset_global_config();
        TempDirTest::TearDown();
    }

    // Reads from whichever framebuffer is bound, counting from the lower left corner; callers bind
    // the right one first.
    std::array<unsigned char, 4> pixel(int x, int y) const {
        std::array<unsigned char, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    static gfx::vertex_array triangle(float x) {
        gfx::vertex_array out(3);
        out[0].position = glm::vec3(x, 0, 0);
        out[1].position = glm::vec3(x + 1, 0, 0);
        out[2].position = glm::vec3(x, 1, 0);
        return out;
    }

    std::unique_ptr<vk38::test::gl_window> window;
    // Held by pointer so that TearDown can destroy the banks before the window; as a plain member
    // they would outlive the context.
    std::unique_ptr<gfx::geometry_bank_registry> banks = std::make_unique<gfx::geometry_bank_registry>();
    scene_renderer renderer;
};

TEST_P(GlObjects, ProgramsOfCommonShadersLinkWithTheirTablesAndBindings) {
    std::unique_ptr<gl::program> probe = renderer.make_program("probe.vert", "probe.frag");
    ASSERT_NE(probe->id(), 0u);
    EXPECT_EQ(probe->textures().at("diffuse").binding, 5u) << "the vertex shader is attached first";
    EXPECT_EQ(probe->params().at("colour").size, 3u);
    EXPECT_EQ(probe->textures().count("spare"), 0u);
    EXPECT_NE(read_file("errors.txt").find("bad shader: probe.frag: invalid texture binding: 9"), std::string::npos);

    // Reads the sampler back from GL, since a correct table alone would not prove that linking
    // applied it.
    GLint unit = -1;
    glGetUniformiv(probe->id(), glGetUniformLocation(probe->id(), "diffuse"), &unit);
    EXPECT_EQ(unit, 5);
    // These points must equal the ones given to the gl::ubo constructors, or the shaders would
    // read the wrong buffer.
    for (const auto &[block, point] : {std::pair{"scene_ubo", 0}, std::pair{"model_ubo", 1}, std::pair{"light_ubo", 2}}) {
        const GLuint index = glGetUniformBlockIndex(probe->id(), block);
        ASSERT_NE(index, GL_INVALID_INDEX) << block;
        GLint binding = -1;
        glGetActiveUniformBlockiv(probe->id(), index, GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_EQ(binding, point) << block;
    }

    const gl::shader fragment("probe.frag");
    const gl::shader vertex("probe.vert");
    // With the fragment shader first its declaration wins, giving unit 2 and the sRGB format in
    // place of unit 5.
    const gl::program fragment_first({fragment, vertex});
    EXPECT_EQ(fragment_first.textures().at("diffuse").binding, 2u);
    EXPECT_EQ(fragment_first.textures().at("diffuse").components, static_cast<GLenum>(GL_SRGB_ALPHA));
}

TEST_P(GlObjects, AProgramWithoutTheLightBlockLinks) {
    std::unique_ptr<gl::program> unlit = renderer.make_program("unlit.vert", "unlit.frag");
    EXPECT_EQ(glGetUniformBlockIndex(unlit->id(), "light_ubo"), GL_INVALID_INDEX);
    for (const auto &[block, point] : {std::pair{"scene_ubo", 0}, std::pair{"model_ubo", 1}}) {
        GLint binding = -1;
        glGetActiveUniformBlockiv(unlit->id(), glGetUniformBlockIndex(unlit->id(), block), GL_UNIFORM_BLOCK_BINDING,
                                  &binding);
        EXPECT_EQ(binding, point) << block;
    }
    // Binding a block by GL_INVALID_INDEX would raise GL_INVALID_VALUE, so a clean error state
    // shows that the absent light block was passed over.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(GlObjects, CompileAndLinkFailuresThrowWithTheDriversLog) {
    write_file("shaders/broken.frag", "void main() { this is not glsl; }\n");
    try {
        gl::shader broken("broken.frag");
        ADD_FAILURE() << "compiled";
    } catch (const gl::shader_exception &error) {
        const std::string message = error.what();
        // The message must start with this prefix, and the next check requires it to be longer,
        // meaning that the driver's log follows.
        EXPECT_EQ(message.rfind("failed to compile broken.frag: ", 0), 0u) << message;
        EXPECT_GT(message.size(), std::string("failed to compile broken.frag: ").size());
    }
    // A fragment shader without main() compiles on its own and fails only at linking, which
    // reaches the second error path.
    write_file("shaders/needs.frag", "out vec4 c;\nvoid helper() { c = vec4(1.0); }\n");
    write_file("shaders/plain.vert", "void main() { gl_Position = vec4(0.0); }\n");
    try {
        renderer.make_program("plain.vert", "needs.frag");
        ADD_FAILURE() << "linked";
    } catch (const gl::shader_exception &error) {
        EXPECT_EQ(std::string(error.what()).rfind("failed to link program: ", 0), 0u) << error.what();
    }
}

struct member {
    const char *name;
    std::size_t offset;
};

// Offsets of the named members and the block's size, as the driver laid them out.
void expect_layout(GLuint program, const char *block, std::size_t size, std::initializer_list<member> members) {
    const GLuint index = glGetUniformBlockIndex(program, block);
    ASSERT_NE(index, GL_INVALID_INDEX) << block;
    GLint data_size = 0;
    glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &data_size);
    EXPECT_EQ(static_cast<std::size_t>(data_size), size) << block;
    for (const member &m : members) {
        GLuint uniform = GL_INVALID_INDEX;
        glGetUniformIndices(program, 1, &m.name, &uniform);
        ASSERT_NE(uniform, GL_INVALID_INDEX) << m.name;
        GLint offset = -1;
        glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
        EXPECT_EQ(static_cast<std::size_t>(offset), m.offset) << block << "." << m.name;
    }
}

TEST_P(GlObjects, BlockLayoutsMatchTheHostRecords) {
    std::unique_ptr<gl::program> probe = renderer.make_program("probe.vert", "probe.frag");
    const GLuint id = probe->id();
    using gl::light_block;
    using gl::light_element_block;
    using gl::model_block;
    using gl::scene_block;
    expect_layout(id, "scene_ubo", sizeof(scene_block),
                  {{"projection", offsetof(scene_block, projection)},
                   {"lightview", offsetof(scene_block, lightview)},
                   {"time", offsetof(scene_block, time)}});
    expect_layout(id, "model_ubo", sizeof(model_block),
                  {{"modelview", offsetof(model_block, modelview)},
                   {"modelviewnormal", offsetof(model_block, modelviewnormal)},
                   {"param[0]", offsetof(model_block, param)},
                   {"future", offsetof(model_block, future)},
                   {"opacity", offsetof(model_block, opacity)},
                   {"emission", offsetof(model_block, emission)},
                   {"fog_density", offsetof(model_block, fog_density)},
                   {"alpha_mult", offsetof(model_block, alpha_mult)}});
    const std::size_t lights = offsetof(light_block, lights);
    // Element n is expected at lights + n x sizeof(light_element_block), so the C++ record must
    // have the same size as the std140 array stride. Checking lights[7] as well magnifies a
    // mismatch: 16 bytes per element would put it 112 bytes off.
    const std::size_t second = lights + sizeof(light_element_block);
    expect_layout(id, "light_ubo", sizeof(light_block),
                  {{"ambient", offsetof(light_block, ambient)},
                   {"fog_color", offsetof(light_block, fog_color)},
                   {"lights_count", offsetof(light_block, lights_count)},
                   {"lights[0].pos", lights + offsetof(light_element_block, pos)},
                   {"lights[0].type", lights + offsetof(light_element_block, type)},
                   {"lights[0].dir", lights + offsetof(light_element_block, dir)},
                   {"lights[0].in_cutoff", lights + offsetof(light_element_block, in_cutoff)},
                   {"lights[0].color", lights + offsetof(light_element_block, color)},
                   {"lights[0].out_cutoff", lights + offsetof(light_element_block, out_cutoff)},
                   {"lights[0].linear", lights + offsetof(light_element_block, linear)},
                   {"lights[0].quadratic", lights + offsetof(light_element_block, quadratic)},
                   {"lights[1].pos", second + offsetof(light_element_block, pos)},
                   {"lights[7].quadratic", lights + 7 * sizeof(light_element_block) +
                                               offsetof(light_element_block, quadratic)}});
}

TEST_P(GlObjects, ATriangleFromABankIsDrawnThroughTheBlocks) {
    std::unique_ptr<gl::program> probe = renderer.make_program("probe.vert", "probe.frag");
    gl::scene_block scene;
    gl::model_block model;
    // The other fields keep their defaults, so the expected colour also depends on those leaving
    // positions unmoved and adding no light. 0.2 x 255 = 51 and 0.6 x 255 = 153, with one step
    // allowed for rounding.
    model.param[0] = glm::vec4(0.2f, 0.6f, 1.0f, 1.0f);
    gl::light_block light;
    gl::ubo scene_buffer(sizeof(scene), 0, GL_DYNAMIC_DRAW);
    gl::ubo model_buffer(sizeof(model), 1, GL_STREAM_DRAW);
    gl::ubo light_buffer(sizeof(light), 2, GL_DYNAMIC_DRAW);
    scene_buffer.update(&scene, 0, sizeof(scene));
    model_buffer.update(&model, 0, sizeof(model));
    light_buffer.update(&light, 0, sizeof(light));

    // One triangle reaching to 3 covers the whole -1 to 1 square, so the centre pixel is inside
    // it.
    gfx::vertex_array cover(3);
    cover[0].position = glm::vec3(-1, -1, 0);
    cover[1].position = glm::vec3(3, -1, 0);
    cover[2].position = glm::vec3(-1, 3, 0);
    const gfx::geometry_handle chunk = banks->create_chunk(cover, banks->create_bank(), gfx::primitive::triangles);
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gl::program::bind(probe.get());
    banks->draw(chunk);
    const auto centre = pixel(32, 32);
    EXPECT_NEAR(centre[0], 51, 1);
    EXPECT_NEAR(centre[1], 153, 1);
    EXPECT_EQ(centre[2], 255);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(GlObjects, RepeatedBindsCostOneCallPerTarget) {
    gl::buffer_object buffer;
    gl::vao array;
    gl::framebuffer_object framebuffer;
    gl::renderbuffer_object renderbuffer;
    std::unique_ptr<gl::program> probe = renderer.make_program("unlit.vert", "unlit.frag");
    // Clears the program record, so the first bind in the loop is a real one whatever
    // make_program() left bound.
    gl::program::bind(nullptr);
    gl_call_counter counter;
    for (int i = 0; i < 3; ++i) {
        buffer.bind(gl::buffer_object::array_buffer);
        gl::vao::bind(&array);
        framebuffer.bind();
        renderbuffer.bind();
        gl::program::bind(probe.get());
    }
    EXPECT_EQ(counter.count("glBindBuffer"), 1);
    EXPECT_EQ(counter.count("glBindVertexArray"), 1);
    EXPECT_EQ(counter.count("glBindFramebuffer"), 1);
    EXPECT_EQ(counter.count("glBindRenderbuffer"), 1);
    EXPECT_EQ(counter.count("glUseProgram"), 1);
    // Only the first of these three binds reaches GL: the second repeats it, and the array target
    // still holds its buffer from the loop.
    buffer.bind(gl::buffer_object::uniform_buffer);
    buffer.bind(gl::buffer_object::uniform_buffer);
    buffer.bind(gl::buffer_object::array_buffer);
    EXPECT_EQ(counter.count("glBindBuffer"), 2) << "records are kept per target";

    // Unbinding empties the record and costs the third call, which makes the next bind of the same
    // buffer the fourth.
    gl::buffer_object::unbind(gl::buffer_object::array_buffer);
    buffer.bind(gl::buffer_object::array_buffer);
    gl::vao::bind(nullptr);
    gl::program::bind(nullptr);
    EXPECT_EQ(counter.count("glBindBuffer"), 4);
    EXPECT_EQ(counter.calls("glBindVertexArray").back().args, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(counter.calls("glUseProgram").back().args, (std::vector<std::int64_t>{0}));
}

// Drawing binds the bank's own buffer to the array target. If the wrapper's record still named the
// old buffer, the next bind would be skipped and later uploads would go into the bank.
TEST_P(GlObjects, ABankBindingItsOwnBufferLeavesTheArrayBufferRecord) {
    gl::buffer_object buffer;
    buffer.bind(gl::buffer_object::array_buffer);
    banks->draw(banks->create_chunk(triangle(0), banks->create_bank(), gfx::primitive::triangles));
    gl_call_counter counter;
    buffer.bind(gl::buffer_object::array_buffer);
    EXPECT_EQ(counter.count("glBindBuffer"), 1) << "GL no longer has this buffer bound there";
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), buffer.id());
}

// Both arrays are likely to occupy the same stack address. A record that kept the address of the
// destroyed one would take the second bind for a repeat and give a count of 1.
TEST_P(GlObjects, ADestroyedObjectLeavesTheRecords) {
    gl_call_counter counter;
    for (int i = 0; i < 2; ++i) {
        gl::vao array;
        gl::vao::bind(&array);
    }
    EXPECT_EQ(counter.count("glBindVertexArray"), 2) << "a new array at the old address is bound again";
}

TEST_P(GlObjects, SetupDrawingSetsAtMostEightBuffers) {
    gl::framebuffer_object framebuffer;
    gl_call_counter counter;
    framebuffer.setup_drawing(10);
    ASSERT_EQ(counter.count("glDrawBuffers"), 1);
    // Ten are asked for and eight set, so buffer 7 is the last and must map to attachment 7.
    EXPECT_EQ(counter.calls("glDrawBuffers")[0].args[0], 8);
    GLint last = 0;
    glGetIntegerv(GL_DRAW_BUFFER7, &last);
    EXPECT_EQ(last, GL_COLOR_ATTACHMENT7);
}

TEST_P(GlObjects, RenderbuffersOfOneAndFourSamples) {
    gl::renderbuffer_object single;
    gl::renderbuffer_object multi;
    gl_call_counter counter;
    single.alloc(GL_RGBA8, 16, 16, 1);
    multi.alloc(GL_RGBA8, 16, 16, 4);
    EXPECT_EQ(counter.count("glRenderbufferStorage"), 1);
    ASSERT_EQ(counter.count("glRenderbufferStorageMultisample"), 1);
    EXPECT_EQ(counter.calls("glRenderbufferStorageMultisample")[0].args[1], 4);
    GLint samples = -1;
    // The query concerns the bound renderbuffer, which is multi because its alloc() came last. A
    // driver may round the sample count up, so 4 is a minimum; plain storage reports 0.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    EXPECT_GE(samples, 4);
    single.bind();
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    EXPECT_EQ(samples, 0);
}

TEST_P(GlObjects, ABlitLeavesTheDefaultFramebufferBoundAndTheRecordEmpty) {
    gl::renderbuffer_object colour_a;
    gl::renderbuffer_object colour_b;
    colour_a.alloc(GL_RGBA8, 8, 8, 1);
    colour_b.alloc(GL_RGBA8, 8, 8, 1);
    gl::framebuffer_object source;
    gl::framebuffer_object destination;
    source.attach(colour_a, GL_COLOR_ATTACHMENT0);
    destination.attach(colour_b, GL_COLOR_ATTACHMENT0);
    ASSERT_TRUE(source.is_complete());
    ASSERT_TRUE(destination.is_complete());
    glClearColor(1, 0, 0, 1);
    source.clear(GL_COLOR_BUFFER_BIT);
    destination.blit_from(&source, 8, 8, GL_COLOR_BUFFER_BIT, GL_COLOR_ATTACHMENT0);
    // The blit binds framebuffers behind the record, so the record must end up empty, in step with
    // the default framebuffer that GL reports.
    EXPECT_EQ(gl::framebuffer_object::current(), nullptr);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    destination.bind();
    EXPECT_EQ(pixel(4, 4), (std::array<unsigned char, 4>{255, 0, 0, 255}));

    gl_call_counter counter;
    gl::framebuffer_object::blit(nullptr, &destination, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_COLOR_ATTACHMENT0);
    // A blit makes three binds: the read side, the draw side, then both back to 0. The destination
    // was the bound object before, yet its bind afterwards must be a fourth call.
    const auto binds = counter.calls("glBindFramebuffer");
    ASSERT_EQ(binds.size(), 3u);
    EXPECT_EQ(binds[0].args, (std::vector<std::int64_t>{GL_READ_FRAMEBUFFER, 0})) << "reads the default framebuffer";
    EXPECT_EQ(binds[2].args, (std::vector<std::int64_t>{GL_FRAMEBUFFER, 0}));
    EXPECT_EQ(gl::framebuffer_object::current(), nullptr);
    destination.bind();
    EXPECT_EQ(counter.count("glBindFramebuffer"), 4) << "the record was emptied";
}

TEST_P(GlObjects, PixelReadBackIsReadOnceAtItsRequestedSize) {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gl::pbo pixels;
    std::array<unsigned char, 4 * 4 * 4> out{};
    EXPECT_FALSE(pixels.read_data(4, 4, out.data(), 4)) << "nothing requested";
    gl_call_counter counter;
    // Two sizes mean two allocations, and the third request reuses the 4 x 4 buffer. The latest
    // request decides which size can be read.
    pixels.request_read(0, 0, 2, 2, 4, GL_RGBA, GL_UNSIGNED_BYTE);
    pixels.request_read(0, 0, 4, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(counter.count("glBufferData"), 2) << "each new size reallocates once";
    pixels.request_read(0, 0, 4, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(counter.count("glBufferData"), 2) << "the same size keeps the buffer";
    // Waits for the GPU, so that is_busy() has one certain answer instead of depending on timing.
    glFinish();
    EXPECT_FALSE(pixels.is_busy());
    // A read with the wrong dimensions or pixel size fails without using up the result; only a
    // successful read does that.
    EXPECT_FALSE(pixels.read_data(2, 2, out.data(), 4)) << "the first request's size";
    EXPECT_FALSE(pixels.read_data(4, 4, out.data(), 3)) << "another pixel size";
    ASSERT_TRUE(pixels.read_data(4, 4, out.data(), 4)) << "the result was kept";
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 255);
    // Index 63 is the alpha of the sixteenth pixel, so the whole 4 x 4 x 4 bytes arrived.
    EXPECT_EQ(out[63], 255);
    EXPECT_FALSE(pixels.read_data(4, 4, out.data(), 4)) << "a result is read once";
}

TEST_P(GlObjects, APostEffectWithoutATargetDrawsIntoTheWindowWithoutClearing) {
    gl::postfx fill("fill");
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Another framebuffer is bound first, so apply() has to bind the window itself. The red
    // background is there to be covered by green without a clear.
    gl::framebuffer_object other;
    other.bind();
    gl_call_counter counter;
    fill.apply({}, nullptr);
    EXPECT_EQ(counter.count("glClear"), 0);
    EXPECT_EQ(counter.calls("glBindFramebuffer").at(0).args, (std::vector<std::int64_t>{GL_FRAMEBUFFER, 0}));
    ASSERT_EQ(counter.count("glDrawArrays"), 1);
    EXPECT_EQ(counter.calls("glDrawArrays")[0].args, (std::vector<std::int64_t>{GL_TRIANGLE_STRIP, 0, 4}));
    EXPECT_EQ(pixel(32, 32), (std::array<unsigned char, 4>{0, 255, 0, 255}));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    // The first effect left the shared vertex array bound, so the second has nothing to bind.
    gl::postfx again("fill");
    counter.clear();
    again.apply({}, nullptr);
    EXPECT_EQ(counter.count("glBindVertexArray"), 0) << "the effects share one vertex array";
}

TEST_P(GlObjects, ConsecutiveTriangleChunksMakeOneDraw) {
    const gfx::geometry_handle bank = banks->create_bank();
    const std::array<gfx::geometry_handle, 3> chunks{banks->create_chunk(triangle(0), bank, gfx::primitive::triangles),
                                                     banks->create_chunk(triangle(1), bank, gfx::primitive::triangles),
                                                     banks->create_chunk(triangle(2), bank, gfx::primitive::triangles)};
    gl_call_counter counter;
    // The chunks lie at vertices 0, 3 and 6 of one buffer, so separate triangles can be drawn as a
    // single run of 9. The first draw also builds the buffer: one allocation of 9 x 48 bytes, then
    // an upload per chunk.
    banks->draw(chunks);
    ASSERT_EQ(counter.count("glDrawArrays"), 1);
    EXPECT_EQ(counter.calls("glDrawArrays")[0].args, (std::vector<std::int64_t>{GL_TRIANGLES, 0, 9}));
    EXPECT_EQ(counter.count("glMultiDrawArrays"), 0);
    EXPECT_EQ(counter.count("glBufferData"), 1);
    EXPECT_EQ(counter.calls("glBufferData")[0].args[1], 9 * 48);
    EXPECT_EQ(counter.count("glBufferSubData"), 3);
}

TEST_P(GlObjects, TwoStripsMakeOneMultiDrawOnDesktopAndTwoDrawsOnEs) {
    const gfx::geometry_handle bank = banks->create_bank();
    gfx::vertex_array strip(4);
    const std::array<gfx::geometry_handle, 2> chunks{
        banks->create_chunk(strip, bank, gfx::primitive::triangle_strip),
        banks->create_chunk(strip, bank, gfx::primitive::triangle_strip)};
    gl_call_counter counter;
    banks->draw(chunks);
    // Strips cannot be merged like triangles, since a joined run would add triangles between them.
    // ES 3.0 has no glMultiDrawArrays, so there each strip gets its own draw.
    if (GetParam()) {
        const auto draws = counter.calls("glDrawArrays");
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].args, (std::vector<std::int64_t>{GL_TRIANGLE_STRIP, 0, 4}));
        EXPECT_EQ(draws[1].args, (std::vector<std::int64_t>{GL_TRIANGLE_STRIP, 4, 4}));
    } else {
        EXPECT_EQ(counter.count("glDrawArrays"), 0);
        ASSERT_EQ(counter.count("glMultiDrawArrays"), 1);
        EXPECT_EQ(counter.calls("glMultiDrawArrays")[0].args.back(), 2);
    }
}

TEST_P(GlObjects, MixedTypesAreLoggedAndNotDrawn) {
    const gfx::geometry_handle bank = banks->create_bank();
    gfx::vertex_array line(2);
    const std::array<gfx::geometry_handle, 2> chunks{banks->create_chunk(line, bank, gfx::primitive::lines),
                                                     banks->create_chunk(triangle(0), bank, gfx::primitive::triangles)};
    gl_call_counter counter;
    // One call can draw only one primitive type, so the whole list is dropped, including the part
    // that would have been valid.
    banks->draw(chunks);
    EXPECT_EQ(counter.count("glDrawArrays"), 0);
    EXPECT_EQ(counter.count("glMultiDrawArrays"), 0);
    EXPECT_NE(read_file("errors.txt").find("inconsistent draw types"), std::string::npos);
}

TEST_P(GlObjects, ListsAreDrawnBankByBank) {
    const gfx::geometry_handle first = banks->create_bank();
    const gfx::geometry_handle second = banks->create_bank();
    // The list keeps its order and is split where the bank changes; the empty handle is skipped.
    // That gives vertices 0 to 2 of the first bank, the second bank's two chunks joined into 6,
    // and then the first bank again from vertex 3. Sorting by bank would save a draw but change
    // the order.
    const std::array<gfx::geometry_handle, 5> handles{
        banks->create_chunk(triangle(0), first, gfx::primitive::triangles), gfx::geometry_handle{},
        banks->create_chunk(triangle(1), second, gfx::primitive::triangles),
        banks->create_chunk(triangle(2), second, gfx::primitive::triangles),
        banks->create_chunk(triangle(3), first, gfx::primitive::triangles)};
    gl_call_counter counter;
    banks->draw(handles);
    const auto draws = counter.calls("glDrawArrays");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].args, (std::vector<std::int64_t>{GL_TRIANGLES, 0, 3}));
    EXPECT_EQ(draws[1].args, (std::vector<std::int64_t>{GL_TRIANGLES, 0, 6}));
    EXPECT_EQ(draws[2].args, (std::vector<std::int64_t>{GL_TRIANGLES, 3, 3}));
    counter.clear();
    banks->draw(gfx::geometry_handle{});
    // The bank exists but has no chunk 9, so this draws nothing, like the empty handle.
    banks->draw(gfx::geometry_handle{first.bank, 9});
    EXPECT_EQ(counter.count("glDrawArrays"), 0);
}

TEST_P(GlObjects, AReplaceOfTheSameLengthUploadsOneChunkAndAnAppendRebuilds) {
    const gfx::geometry_handle bank = banks->create_bank();
    const gfx::geometry_handle a = banks->create_chunk(triangle(0), bank, gfx::primitive::triangles);
    const gfx::geometry_handle b = banks->create_chunk(triangle(1), bank, gfx::primitive::triangles);
    // Drawing creates the buffer, so the replace below meets a bank that is already uploaded.
    banks->draw(a);
    banks->draw(b);
    auto *vbo = dynamic_cast<gfx::opengl_vbogeometrybank *>(banks->bank(bank));
    const std::uint32_t buffer = vbo->buffer_name();
    ASSERT_NE(buffer, 0u);

    gl_call_counter counter;
    ASSERT_TRUE(banks->replace(triangle(5), b, 0));
    banks->draw(a);
    banks->draw(b);
    EXPECT_EQ(vbo->buffer_name(), buffer);
    EXPECT_EQ(counter.count("glBufferData"), 0);
    ASSERT_EQ(counter.count("glBufferSubData"), 1);
    // Argument 1 is the byte offset. Chunk b starts after the three vertices of a, at 3 x 48 =
    // 144, so a is not uploaded again.
    EXPECT_EQ(counter.calls("glBufferSubData")[0].args[1], 3 * 48) << "chunk b's place";

    counter.clear();
    // Growing a to 4 vertices moves b, so the layout of the whole bank is void. The next draw
    // allocates (4 + 3) x 48 bytes, although it asks only for b, and b is then drawn from vertex
    // 4.
    ASSERT_TRUE(banks->append(gfx::vertex_array(1), a));
    EXPECT_EQ(vbo->buffer_name(), 0u) << "released at once";
    banks->draw(b);
    ASSERT_EQ(counter.count("glBufferData"), 1);
    EXPECT_EQ(counter.calls("glBufferData")[0].args[1], 7 * 48);
    EXPECT_EQ(vbo->record(b)->offset, 4u);
    const auto draws = counter.calls("glDrawArrays");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args, (std::vector<std::int64_t>{GL_TRIANGLES, 4, 3}));
}

TEST_P(GlObjects, TheSweepReleasesABankIdleForMoreThanAMinute) {
    std::int64_t now = 1'000'000'000;
    // The clock reads now by reference, so adding to the variable is enough to let time pass.
    banks->set_clock([&now] { return now; });
    banks->update();
    const gfx::geometry_handle chunk = banks->create_chunk(triangle(0), banks->create_bank(), gfx::primitive::triangles);
    banks->draw(chunk);
    auto *vbo = dynamic_cast<gfx::opengl_vbogeometrybank *>(banks->bank(chunk));
    ASSERT_NE(vbo->buffer_name(), 0u);
    // The limit itself still counts as in use; one nanosecond more makes the bank idle. update()
    // returns the number of banks it released.
    now += gfx::geometry_bank_registry::idle_limit_ns;
    EXPECT_EQ(banks->update(), 0) << "exactly 60 s";
    EXPECT_NE(vbo->buffer_name(), 0u);
    now += 1;
    EXPECT_EQ(banks->update(), 1);
    EXPECT_EQ(vbo->buffer_name(), 0u);
    EXPECT_EQ(banks->update(), 0) << "a released bank is not counted again";
    gl_call_counter counter;
    // Releasing drops only the GL buffer. The handle stays valid, and the vertices are still held
    // to fill a new one.
    banks->draw(chunk);
    EXPECT_EQ(counter.count("glGenBuffers"), 1) << "rebuilt at the next draw";
    EXPECT_EQ(counter.count("glDrawArrays"), 1);
}

// The generator only names the two runs, so a failure shows which kind of context it came from.
INSTANTIATE_TEST_SUITE_P(Contexts, GlObjects, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Es30" : "Desktop33"; });

TEST(GeometrySweep, ExaminesAtMost120BanksPerStep) {
    gfx::geometry_bank_registry banks;
    std::int64_t now = 5;
    banks.set_clock([&now] { return now; });
    banks.update();
    // Empty banks have no vertices to upload, so this runs without a GL context, yet the sweep
    // still counts them. 250 makes two full steps of 120 and a rest of 10.
    for (int i = 0; i < 250; ++i) {
        banks.draw(banks.create_bank());
    }
    now += gfx::geometry_bank_registry::idle_limit_ns + 1;
    EXPECT_EQ(banks.update(), 120);
    EXPECT_EQ(banks.update(), 120);
    EXPECT_EQ(banks.update(), 10);
    EXPECT_EQ(banks.update(), 0) << "back at the start, where everything is released";
}

} // namespace
