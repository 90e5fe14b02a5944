// A 3D scene of N lit, textured objects (N = 1, 100, 1000; 1,024 triangles each)
// drawn through the engine, from buffer objects or client arrays, next to a bare
// GL loop drawing the same vertex arrays in the same run; reported as frames and
// triangles per second of each. Also the stencil shadow pass with 1, 10 and 100
// casters in frames per second.
// Needs a display; run by hand, e.g.
//   VALDREMO_HEADLESS_MESSAGES=1 xvfb-run -a -s "-screen 0 1024x768x24"
//     build/<dir>/bench/valdremo_bench --benchmark_filter=SceneDraw
// (one command line)
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>

#include "runtime/engine3d/prismel3d.h"
#include "runtime/platform/window.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/rgba_image.h"
#include "runtime/screen/runtime_objects.h"

namespace {

constexpr int kRings = 16;
constexpr int kSegments = 32;  // 2 x 16 x 32 = 1,024 triangles an object
constexpr int kTextureSprite = 40;

// The screen (shared with the other drawing benchmarks when they made it) and
// an engine whose slot 0 holds a textured sphere; null without a display.
Prismel3D* SceneEngine() {
  static Prismel3D* engine = [] {
    OpenGLPrismel* screen = ScreenObject;
    if (!screen) {
      screen = new OpenGLPrismel();
      if (!screen->CreateGLWindow(640, 480, 0, 0, 0)) {
        delete screen;
        return static_cast<Prismel3D*>(nullptr);
      }
      ScreenObject = screen;
      screen->ApplyWindowMode();
    }
    RgbaImage checks;
    checks.Resize(64, 64);
    for (int i = 0; i < 64 * 64; ++i) {
      const bool dark = ((i % 64) / 8 + (i / 64) / 8) % 2 != 0;
      checks.pixels[4 * i] = dark ? 60 : 220;
      checks.pixels[4 * i + 1] = dark ? 90 : 200;
      checks.pixels[4 * i + 2] = 120;
      checks.pixels[4 * i + 3] = 255;
    }
    screen->SpriteFromImage(kTextureSprite, checks, false);
    auto* made = new Prismel3D(screen);
    made->FreeObject(0, 0);
    auto point = [](int ring, int segment, float out[3]) {
      const float theta = 3.1415927f * ring / kRings, phi = 6.2831853f * segment / kSegments;
      out[0] = std::sin(theta) * std::cos(phi);
      out[1] = std::cos(theta);
      out[2] = std::sin(theta) * std::sin(phi);
    };
    for (int r = 0; r < kRings; ++r)
      for (int s = 0; s < kSegments; ++s) {
        const int corners[6][2] = {{r, s}, {r + 1, s}, {r + 1, s + 1}, {r, s}, {r + 1, s + 1}, {r, s + 1}};
        for (const auto& c : corners) {
          float p[3];
          point(c[0], c[1], p);
          made->AddObjectVertex(p[0], p[1], p[2], static_cast<float>(c[1]) / kSegments,
                                static_cast<float>(c[0]) / kRings, 0xFFFFFF);
        }
      }
    made->EndObject();
    return made;
  }();
  return engine;
}

void Place(int i, int count, float out[3]) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const float spacing = 2.5f;
  out[0] = (static_cast<float>(i % side) - (side - 1) / 2.0f) * spacing;
  out[1] = (static_cast<float>(i / side) - (side - 1) / 2.0f) * spacing;
  out[2] = 0;
}

void BeginFrame(Prismel3D& engine, int count) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  engine.Begin3D(1, 1000, 60);
  const float distance = 3.0f * std::sqrt(static_cast<float>(count)) + 3.0f;
  engine.SetCamera(0, 0, distance, 0, 0, 0);
  engine.SetLight(0, 0xFFFFFF, 0, 0, 0, -1, -1, -2, 180, false);
  engine.screen->BindSpriteTexture(kTextureSprite, -1, 0, nullptr);
}

void DrawEngineFrame(Prismel3D& engine, int count) {
  BeginFrame(engine, count);
  for (int i = 0; i < count; ++i) {
    float at[3];
    Place(i, count, at);
    engine.SetTranslation(at[0], at[1], at[2]);
    engine.DrawObject(0, 0, 0, 0, false);
  }
  platform::SwapGlWindow(engine.screen->display.window);
  engine.screen->ResetRenderState();
}

// The same triangles from the same interleaved array, as a plain GL program draws them.
void DrawBareFrame(Prismel3D& engine, int count) {
  BeginFrame(engine, count);
  const GrowArray<MeshVertex>& list = engine.objects.objectSlots.data[0].surfaces.data[0].frames.data[0].triangles;
  const char* base = reinterpret_cast<const char*>(list.data);
  glEnable(GL_COLOR_MATERIAL);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), base + offsetof(MeshVertex, position));
  glNormalPointer(GL_FLOAT, sizeof(MeshVertex), base + offsetof(MeshVertex, normal));
  glTexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), base + offsetof(MeshVertex, u));
  for (int i = 0; i < count; ++i) {
    float at[3];
    Place(i, count, at);
    glPushMatrix();
    glTranslatef(at[0], at[1], at[2]);
    glDrawArrays(GL_TRIANGLES, 0, list.count);
    glPopMatrix();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_COLOR_MATERIAL);
  platform::SwapGlWindow(engine.screen->display.window);
  engine.screen->ResetRenderState();
}

// Each iteration draws one frame each way, timed apart, so that both see the same load.
void BM_SceneDraw(benchmark::State& state) {
  Prismel3D* engine = SceneEngine();
  if (!engine) {
    state.SkipWithError("no display for a GL window");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  engine->drawing.useBufferObjects = state.range(1) == 0;
  using Clock = std::chrono::steady_clock;
  Clock::duration bare{}, drawn{};
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    DrawBareFrame(*engine, count);
    glFinish();
    const Clock::time_point t1 = Clock::now();
    DrawEngineFrame(*engine, count);
    glFinish();
    drawn += Clock::now() - t1;
    bare += t1 - t0;
  }
  const double frames = static_cast<double>(state.iterations());
  const double triangles = frames * count * 2 * kRings * kSegments;
  const double engineSeconds = std::chrono::duration<double>(drawn).count();
  const double bareSeconds = std::chrono::duration<double>(bare).count();
  state.counters["engine_fps"] = frames / engineSeconds;
  state.counters["bare_fps"] = frames / bareSeconds;
  state.counters["engine_tri_per_s"] = triangles / engineSeconds;
  state.counters["bare_tri_per_s"] = triangles / bareSeconds;
  state.SetLabel(state.range(1) == 0 ? "buffer objects" : "client arrays");
}
BENCHMARK(BM_SceneDraw)
    ->ArgsProduct({{1, 100, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// The scene, then every object again as a shadow caster, the pass ended as the frame ends it.
void BM_ShadowPass(benchmark::State& state) {
  Prismel3D* engine = SceneEngine();
  if (!engine) {
    state.SkipWithError("no display for a GL window");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  engine->drawing.useBufferObjects = 1;
  for (auto _ : state) {
    BeginFrame(*engine, count);
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) engine->SetLight(-3, 0x000000, -50, 80, 120, 0, 0, 0, 1, false);
      for (int i = 0; i < count; ++i) {
        float at[3];
        Place(i, count, at);
        engine->SetTranslation(at[0], at[1], at[2]);
        engine->DrawObject(0, 0, 0, 0, false);
      }
    }
    engine->SetShadowPass(false);
    platform::SwapGlWindow(engine->screen->display.window);
    engine->screen->ResetRenderState();
    glFinish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShadowPass)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

}  // namespace
