// The recorded scenes drawn by Mesa's software OpenGL (llvmpipe, on every core unless
// LP_NUM_THREADS says otherwise), for comparing the device with it: the same window size, clear,
// camera, projection, atlas-sized texture (point sampled, wrapped, modulated by the vertex colour),
// blending by source alpha and less-or-equal depth test over a 16-bit depth buffer, one square a
// sprite. The corners are transformed on the processor as the device transforms them, then drawn
// in a single call, the way least costly to the driver; glFinish ends each frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/device/scene_frame.h"
// After the Windows-shaped headers, whose APIENTRY is OpenGL's too.
#undef APIENTRY
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

constexpr int kWidth = 480, kHeight = 640;

// A surfaceless EGL context on Mesa's software driver, drawing into a framebuffer object.
class SoftwareGl {
  public:
    SoftwareGl() {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return;
        display_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return;
        eglBindAPI(EGL_OPENGL_API);
        // No surface, so no configuration either (EGL_KHR_no_config_context).
        context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        if (context_ == EGL_NO_CONTEXT ||
            !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return;
        renderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        GLuint buffers[2];
        glGenRenderbuffers(2, buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kWidth, kHeight);
        GLuint framebuffer;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  buffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        ready_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~SoftwareGl() {
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        if (display_ != EGL_NO_DISPLAY) eglTerminate(display_);
    }
    bool ready() const { return ready_; }
    const std::string& renderer() const { return renderer_; }

  private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    std::string renderer_;
    bool ready_ = false;
};

struct Vertex {
    float x, y, z, w;
    float u, v;
    uint8_t rgba[4];
};

// The device's sprite: corners of the cell, world = RotationZ(angle) × Translation, identity view,
// the 60-degree left-handed projection (depth 0..w), here taken to OpenGL's -w..w.
void addSprite(const benchscene::Sprite& s, std::vector<Vertex>& out) {
    const float yScale = 1.0f / std::tan(1.0471973f / 2), xScale = yScale / 0.75f;
    const float zn = 1.0f, zf = 100.0f, q = zf / (zf - zn);
    const int column = s.cell % 4, row = s.cell / 4;
    const float uL = column * 0.25f, uR = uL + 0.25f, vT = row * 0.25f, vB = vT + 0.25f;
    const float hw = s.width / 2, hh = s.height / 2, c = std::cos(s.angle), n = std::sin(s.angle);
    const float corners[4][4] = {
        {-hw, -hh, uL, vB}, {-hw, hh, uL, vT}, {hw, hh, uR, vT}, {hw, -hh, uR, vB}};
    for (const auto& k : corners) {
        const float x = k[0] * c - k[1] * n + s.x, y = k[0] * n + k[1] * c + s.y, z = s.z;
        const float w = z, depth = (z - zn) * q;  // D3D clip depth, 0..w
        out.push_back({x * xScale,
                       y * yScale,
                       2 * depth - w,
                       w,
                       k[2],
                       k[3],
                       {255, 255, 255, static_cast<uint8_t>(s.alpha)}});
    }
}

void llvmpipeFrame(benchmark::State& state, const char* scene) {
    static SoftwareGl gl;
    const std::vector<benchscene::Sprite> sprites =
        benchscene::loadScene(std::string(ZT_SCENE_DIR) + "/" + scene);
    if (!gl.ready() || sprites.empty()) {
        state.SkipWithError(!gl.ready() ? "no software OpenGL through EGL" : "scene not found");
        return;
    }
    std::vector<uint32_t> texels(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const double dx = (x % 64) - 31.5, dy = (y % 64) - 31.5,
                         d = std::sqrt(dx * dx + dy * dy);
            const uint32_t alpha = d < 20   ? 255
                                   : d < 30 ? static_cast<uint32_t>(255 * (30 - d) / 10)
                                            : 0;
            texels[y * 256 + x] = alpha << 24 | static_cast<uint32_t>((x * 37) & 0xFF) << 16 |
                                  static_cast<uint32_t>(y & 0xFF) << 8 |
                                  static_cast<uint32_t>(x ^ y);
        }
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glClearColor(0.0f, 0.25f, 0.25f, 1.0f);
    std::vector<Vertex> vertices;
    vertices.reserve(sprites.size() * 4);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        vertices.clear();
        for (const benchscene::Sprite& s : sprites) addSprite(s, vertices);
        glVertexPointer(4, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].u);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), vertices[0].rgba);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size()));
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    // The share of the window the sprites cover, to see that the scene was drawn at all.
    std::vector<uint32_t> pixels(kWidth * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    const auto teal = static_cast<double>(std::count(pixels.begin(), pixels.end(), 0xFF004040u));
    state.counters["covered"] = 1.0 - teal / static_cast<double>(pixels.size());
    glDeleteTextures(1, &texture);
    state.SetLabel(gl.renderer());
    state.counters["sprites"] = static_cast<double>(sprites.size());
}

BENCHMARK_CAPTURE(llvmpipeFrame, full, "full.scene")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(llvmpipeFrame, heavy, "heavy.scene")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(llvmpipeFrame, typical, "typical.scene")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
