// Benchmark of the maze demo's real scene: what InitView builds, on a headless
// target of each size and depth with the shell's Z buffer, drawn frame after
// frame while the viewer rides a fixed route through the maze (entrance, the
// corridors of the middle level, up and down between levels, the top level,
// out through the exit and the goal message above the open top).
//
//   bench_scene [--res 640x480,1024x768] [--bpp 32,16] [--frames N]
//               [--device hal|tnl|rgb] [--renderer software,gl] [--layers BTGCR]
//               [--capture DIR] [--reference DIR] [--frame-times FILE]
//               [--loads 5] [--pass-every 4] [--warmup 10] [--step-ms 16]
//               [--print-route]
//
// Each frame does what the shell's GtyRender and the demo's RenderScene do:
// the clear, the navigation update, DrawScene, and the finished rendering
// (EndScene completes every recorded draw; a flush after it makes sure).
// The navigation runs on a fake clock with a fixed step, so every run rides
// exactly the same route: the arrow keys that steer it are worked out once
// from the route's cells on a dry run of the navigation alone, then replayed
// frame by frame, and the replay checks that it is in the same cell as the dry
// run on every frame.
//
// --renderer names the renderers of the hardware devices to measure, each
// in turn (ZIGGURAT_RENDERER); by default both, the rasterizer and OpenGL,
// and the closing lines put their frame rates and texture load times side
// by side. The RGB device always draws with the rasterizer.
//
// Pass times come from ScenePassHook, which finishes the pass's rendering
// before taking the time. Those flushes cost parallelism, so they run on one
// frame in --pass-every; the frame rate and the slowest frame are taken over
// the other frames. --frame-times writes the time of each of those frames,
// to tell slow frames that come back at the same place on the route from
// ones the machine caused.
//
// --reference DIR draws the capture frames a second time through a renderer
// we did not write (Mesa's fixed-function OpenGL, reference/): a tee
// around the device's renderer forwards every call of those frames to it as
// well, into a target of its own. Per frame it writes the renderer's picture,
// the reference's and a heat map of their difference, and prints the PSNR
// of the whole frame and of the pixels away from triangle edges.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_util.h"
#include "demo/app.h"
#include "demo/compare.h"
#include "demo/maze.h"
#include "demo/navigation.h"
#include "demo/scene.h"
#include "demo/texture_set.h"
#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/d3d/device.h"
#include "platform/d3d/device_render.h"
#include "platform/ddraw/pending_rendering.h"
#include "platform/gl/gl_renderer.h"
#include "platform/runtime.h"
#include "shell/gantry.h"
#include "tests/gl/cross_check.h"
#include "reference/reference_renderer.h"
#include "textures/dds_reader.h"
#include "textures/upload.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// ---- Options ---------------------------------------------------------------------

struct Options {
  std::vector<std::pair<uint32_t, uint32_t>> sizes = {{640, 480}, {1024, 768}};
  std::vector<uint32_t> depths = {32, 16};
  long frames = -1;  // the whole route
  std::string device = "hal";
  std::vector<std::string> renderers = {"software", "gl"};
  std::string layers = "BTGCR";
  std::string window = "title";  // the information window shown: title, help or none
  std::string compare;           // with COMPARE: the walls' view, dxt1, source or error
  std::string captureDir;
  std::string referenceDir;  // the capture frames against the reference renderer
  std::string frameTimes;  // a file for every frame's time, one "frame ms" line each
  int loads = 5;
  int passEvery = 4;
  int warmup = 10;
  int stepMs = 16;
  bool printRoute = false;
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--print-route") {
      o.printRoute = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    std::string v = argv[++i];
    if (a == "--res") {
      o.sizes.clear();
      for (const std::string& r : Split(v)) {
        unsigned w = 0, h = 0;
        if (std::sscanf(r.c_str(), "%ux%u", &w, &h) != 2 || w < 320 || h < 240 || w > 4096 || h > 4096)
          return false;
        o.sizes.push_back({w, h});
      }
      if (o.sizes.empty()) return false;
    } else if (a == "--bpp") {
      o.depths.clear();
      for (const std::string& b : Split(v)) {
        if (b != "16" && b != "32") return false;
        o.depths.push_back(static_cast<uint32_t>(std::stoul(b)));
      }
      if (o.depths.empty()) return false;
    } else if (a == "--frames") {
      o.frames = std::atol(v.c_str());
      if (o.frames < 1) return false;
    } else if (a == "--device") {
      if (v != "hal" && v != "tnl" && v != "rgb") return false;
      o.device = v;
    } else if (a == "--renderer") {
      o.renderers.clear();
      for (const std::string& r : Split(v)) {
        if (r != "software" && r != "gl") return false;
        o.renderers.push_back(r);
      }
      if (o.renderers.empty()) return false;
    } else if (a == "--layers") {
      if (v.find_first_not_of("BTGCR") != std::string::npos && v != "none") return false;
      o.layers = v;
    } else if (a == "--window") {
      if (v != "title" && v != "help" && v != "none") return false;
      o.window = v;
    } else if (a == "--compare") {
      if (v != "dxt1" && v != "source" && v != "error") return false;
      o.compare = v;
    } else if (a == "--capture") {
      o.captureDir = v;
    } else if (a == "--reference") {
      o.referenceDir = v;
    } else if (a == "--frame-times") {
      o.frameTimes = v;
    } else if (a == "--loads") {
      o.loads = std::atoi(v.c_str());
      if (o.loads < 1) return false;
    } else if (a == "--pass-every") {
      o.passEvery = std::atoi(v.c_str());
      if (o.passEvery < 1) return false;
    } else if (a == "--warmup") {
      o.warmup = std::atoi(v.c_str());
      if (o.warmup < 0) return false;
    } else if (a == "--step-ms") {
      o.stepMs = std::atoi(v.c_str());
      if (o.stepMs < 1 || o.stepMs > 400) return false;
    } else {
      return false;
    }
  }
  return true;
}

// ---- The fixed clock ----------------------------------------------------------------

constexpr LONGLONG kTicksPerSecond = 10000000;
LONGLONG fakeCounter = 0;

BOOL FakeFrequency(LARGE_INTEGER* f) {
  f->QuadPart = kTicksPerSecond;
  return TRUE;
}
BOOL FakeCounter(LARGE_INTEGER* c) {
  c->QuadPart = fakeCounter;
  return TRUE;
}
DWORD FakeMilliseconds() { return static_cast<DWORD>(fakeCounter / 10000); }
const FrameClock kFakeClock{FakeFrequency, FakeCounter, FakeMilliseconds};

// The state every ride starts from: the program's start values, the first
// frame after InitView moving by no time, and the scene's animations at zero.
void StartRide() {
  ResetNavigation();
  RestartTimer = 1;
  AmbientPhase = 0.0f;
  PathScroll = 0.0f;
  fakeCounter = 0x10000000;
  SetFrameClock(&kFakeClock);
}

// ---- The route ----------------------------------------------------------------------

struct Cell {
  int i, j, k;
  bool operator==(const Cell& o) const { return i == o.i && j == o.j && k == o.k; }
};

// From the entrance along the middle level to the far corner, up a level and
// back down, along the back of the middle level, up through the two upper
// levels and out through the exit in the top of (2, 4, 4): 25 cells, with
// turns left, right, up and down in 23 of them.
const Cell kRoute[] = {
    {2, 2, 0}, {3, 2, 0}, {4, 2, 0}, {4, 2, 1}, {4, 3, 1}, {4, 3, 2}, {4, 2, 2}, {4, 2, 3}, {3, 2, 3},
    {3, 2, 4}, {2, 2, 4}, {1, 2, 4}, {1, 2, 3}, {0, 2, 3}, {0, 2, 2}, {0, 3, 2}, {1, 3, 2}, {1, 3, 3},
    {1, 4, 3}, {1, 4, 4}, {1, 3, 4}, {2, 3, 4}, {2, 3, 3}, {2, 4, 3}, {2, 4, 4},
};
constexpr int kRouteCells = sizeof kRoute / sizeof kRoute[0];
constexpr int kUpFace = 4;

// Looking around once out of the exit: the mouse tilts the view over the
// maze's top for this many frames, a tenth of a degree per count.
constexpr int kLookStartAfterGoal = 30;
constexpr int kLookFrames = 90;
constexpr int kLookCounts = -10;

int FaceBetween(const Cell& a, const Cell& b) {
  const int d[3] = {b.i - a.i, b.j - a.j, b.k - a.k};
  if (d[0] == 0 && d[1] == 0 && d[2] == -1) return 0;
  if (d[0] == 1 && d[1] == 0 && d[2] == 0) return 1;
  if (d[0] == 0 && d[1] == 0 && d[2] == 1) return 2;
  if (d[0] == -1 && d[1] == 0 && d[2] == 0) return 3;
  if (d[0] == 0 && d[1] == 1 && d[2] == 0) return 4;
  if (d[0] == 0 && d[1] == -1 && d[2] == 0) return 5;
  return -1;
}

int KeyOfArrowCode(int code) {
  switch (code) {
  case 8: return VK_UP;
  case 2: return VK_DOWN;
  case 4: return VK_LEFT;
  case 6: return VK_RIGHT;
  default: return 0;
  }
}

const char* KeyName(int key) {
  switch (key) {
  case VK_UP: return "VK_UP";
  case VK_DOWN: return "VK_DOWN";
  case VK_LEFT: return "VK_LEFT";
  case VK_RIGHT: return "VK_RIGHT";
  default: return "none";
  }
}

// The input of one frame and where the viewer is after it.
struct FrameInput {
  uint8_t key = 0;
  int16_t dy = 0;
};

struct Ride {
  std::vector<FrameInput> inputs;
  std::vector<Cell> cells;  // the viewer's cell after each frame (k < 0 in front of the maze)
  long goalFrame = -1;
  long length = 0;  // the frames up to the end of the goal message
  std::vector<long> captureFrames;
};

Cell ViewerCell() { return Cell{CurrentCell[0], CurrentCell[1], CurrentCell[2]}; }

// The cells come from the maze's layout alone, so the dry run needs no device.
void LayOutMaze() {
  const unsigned char (*layouts[3])[25] = {XWallLayout, YWallLayout, ZWallLayout};
  WallPlane* planes[3] = {XWalls, YWalls, ZWalls};
  for (int orientation = 0; orientation < 3; ++orientation)
    for (int p = 0; p < 6; ++p) SetWallPlaneLayout(layouts[orientation][p], &planes[orientation][p]);
  LinkCellFaces();
  BuildMazeGeometry();
}

// The key that steers the viewer along the route at this point: while it
// waits for a direction in a route cell, the arrow of the way on.
int SteeringKey() {
  if (!NeedDirection || !CandidatesValid) return 0;
  const Cell here{CurrentCell[0], CurrentCell[1], CurrentCell[2]};
  for (int n = 0; n < kRouteCells; ++n) {
    if (!(kRoute[n] == here)) continue;
    const int face = n + 1 < kRouteCells ? FaceBetween(here, kRoute[n + 1]) : kUpFace;
    for (int c = 0; c < NumCandidates; ++c)
      if (Candidates[c].face == face) return KeyOfArrowCode(Candidates[c].arrowCode);
  }
  return 0;
}

void ApplyInput(const FrameInput& input, int stepMs) {
  fakeCounter += static_cast<LONGLONG>(stepMs) * (kTicksPerSecond / 1000);
  BYTE keys[256] = {};
  if (input.key) keys[input.key] = 0x80;
  UpdateViewer(keys, 0, input.dy, 0, 0);
}

// Rides the route with the navigation alone, as the frames will run it, and
// writes down each frame's input. Stops when the goal message is over.
bool DryRun(int stepMs, Ride& ride) {
  LayOutMaze();
  StartRide();
  size_t visited = 0;  // route cells entered in order
  for (long frame = 0; frame < 200000; ++frame) {
    FrameInput input;
    input.key = static_cast<uint8_t>(SteeringKey());
    if (ride.goalFrame >= 0) {
      const long after = frame - ride.goalFrame;
      if (after >= kLookStartAfterGoal && after < kLookStartAfterGoal + kLookFrames) input.dy = kLookCounts;
    }
    ApplyInput(input, stepMs);
    // What DrawScene does for the navigation.
    PrepareCandidates();
    if (GoalReached && ride.goalFrame < 0) ride.goalFrame = frame;
    RunGoalTimer();
    EndNavigationFrame();
    ride.inputs.push_back(input);
    ride.cells.push_back(ViewerCell());

    const Cell now = ViewerCell();
    if (visited < static_cast<size_t>(kRouteCells) && now == kRoute[visited]) ++visited;
    const bool inside = now.i >= 0 && now.i < 5 && now.j >= 0 && now.j < 5 && now.k >= 0 && now.k < 5;
    if (inside && !(visited > 0 && now == kRoute[visited - 1])) {
      std::fprintf(stderr, "the ride left the route at frame %ld in cell (%d, %d, %d)\n", frame, now.i, now.j,
                   now.k);
      return false;
    }
    if (ride.goalFrame >= 0 && !GoalReached) {
      ride.length = frame + 1;
      break;
    }
  }
  SetFrameClock(nullptr);
  if (ride.length == 0 || visited != static_cast<size_t>(kRouteCells)) {
    std::fprintf(stderr, "the ride did not reach the exit\n");
    return false;
  }
  // Six points spread over the ride, and the view over the top after the look.
  for (int n = 0; n < 6; ++n) ride.captureFrames.push_back(ride.goalFrame * (2 * n + 1) / 12);
  ride.captureFrames.push_back(ride.goalFrame + kLookStartAfterGoal + kLookFrames + 20);
  return true;
}

void PrintRoute(const Ride& ride, int stepMs) {
  std::printf("route: %d cells, goal at frame %ld, goal message over at frame %ld (%d ms a frame)\n", kRouteCells,
              ride.goalFrame, ride.length, stepMs);
  long start = -1;
  for (long f = 0; f <= ride.length; ++f) {
    const int key = f < ride.length ? ride.inputs[f].key : 0;
    const int previous = f > 0 ? ride.inputs[f - 1].key : 0;
    if (key != previous || (start >= 0 && f == ride.length)) {
      if (start >= 0 && previous) std::printf("  frames %ld-%ld: %s\n", start, f - 1, KeyName(previous));
      start = f;
    }
  }
  std::printf("  frames %ld-%ld: mouse y %d a frame\n", ride.goalFrame + kLookStartAfterGoal,
              ride.goalFrame + kLookStartAfterGoal + kLookFrames - 1, kLookCounts);
  for (long f = 0; f < ride.length; ++f) {
    if (f > 0 && ride.cells[f] == ride.cells[f - 1]) continue;
    const Cell& c = ride.cells[f];
    std::printf("  frame %ld: cell (%d, %d, %d)\n", f, c.i, c.j, c.k);
  }
  std::printf("  captures at frames");
  for (long f : ride.captureFrames) std::printf(" %ld", f);
  std::printf("\n");
}

}  // namespace

namespace {

// ---- The target, the Z buffer and the device ----------------------------------------

HRESULT CollectFormat(LPDDPIXELFORMAT format, LPVOID context) {
  static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*format);
  return D3DENUMRET_OK;
}

// The shell's default for the demo: the device's Z formats sorted by depth
// and then stencil depth, the first one without stencil.
bool ShellZFormat(IDirect3D7* d3d, const GUID& device, DDPIXELFORMAT* out) {
  std::vector<DDPIXELFORMAT> formats;
  if (FAILED(d3d->EnumZBufferFormats(device, CollectFormat, &formats)) || formats.empty()) return false;
  std::stable_sort(formats.begin(), formats.end(), [](const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
    return 100 * a.dwZBufferBitDepth + a.dwStencilBitDepth < 100 * b.dwZBufferBitDepth + b.dwStencilBitDepth;
  });
  *out = formats[0];
  for (const DDPIXELFORMAT& f : formats)
    if (!(f.dwFlags & DDPF_STENCILBUFFER)) {
      *out = f;
      break;
    }
  return true;
}

template <class T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

struct View {
  IDirectDraw7* dd = nullptr;
  IDirect3D7* d3d = nullptr;
  IDirectDrawSurface7* target = nullptr;
  IDirectDrawSurface7* zbuffer = nullptr;
  IDirect3DDevice7* device = nullptr;
  DWORD zDepth = 0;
  bool viewBuilt = false;

  ~View() {
    if (viewBuilt) FreeView();
    if (device) device->SetTexture(0, nullptr);
    Release(device);
    Release(zbuffer);
    Release(target);
    Release(d3d);
    Release(dd);
    zg::PlatformStop();
  }

  // The shell's windowed set-up, headless: an offscreen 3D target of the
  // desktop's depth (video memory for a hardware device), the Z buffer beside
  // it, the device and the viewport.
  bool Open(uint32_t width, uint32_t height, uint32_t bpp, const std::string& kind) {
    char screen[64];
    std::snprintf(screen, sizeof screen, "%ux%ux%u", width, height, bpp);
    setenv("ZIGGURAT_BACKEND", "headless", 1);
    setenv("ZIGGURAT_SCREEN", screen, 1);
    if (!zg::PlatformStart()) return false;
    void* object = nullptr;
    if (FAILED(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr))) return false;
    dd = static_cast<IDirectDraw7*>(object);
    if (FAILED(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) return false;
    if (FAILED(dd->QueryInterface(IID_IDirect3D7, &object))) return false;
    d3d = static_cast<IDirect3D7*>(object);

    const GUID& guid = kind == "rgb"   ? IID_IDirect3DRGBDevice
                       : kind == "tnl" ? IID_IDirect3DTnLHalDevice
                                       : IID_IDirect3DHALDevice;
    const DWORD memory = kind == "rgb" ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat = RgbFormat(bpp);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | memory;
    if (FAILED(dd->CreateSurface(&desc, &target, nullptr))) return false;

    DDSURFACEDESC2 zdesc{};
    zdesc.dwSize = sizeof zdesc;
    zdesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    zdesc.dwWidth = width;
    zdesc.dwHeight = height;
    zdesc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | memory;
    if (!ShellZFormat(d3d, guid, &zdesc.ddpfPixelFormat)) return false;
    zDepth = zdesc.ddpfPixelFormat.dwZBufferBitDepth;
    if (FAILED(dd->CreateSurface(&zdesc, &zbuffer, nullptr))) return false;
    if (FAILED(target->AddAttachedSurface(zbuffer))) return false;
    if (FAILED(d3d->CreateDevice(guid, target, &device))) return false;
    D3DVIEWPORT7 viewport{0, 0, width, height, 0.0f, 1.0f};
    return SUCCEEDED(device->SetViewport(&viewport));
  }
};

// ---- Figures about the loaded textures -------------------------------------------------

// Bytes of a texture and the levels below it.
uint64_t ChainBytes(IDirectDrawSurface7* top, bool* video) {
  uint64_t bytes = 0;
  IDirectDrawSurface7* level = top;
  if (level) level->AddRef();
  while (level) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    if (SUCCEEDED(level->GetSurfaceDesc(&desc))) {
      if (desc.dwFlags & DDSD_LINEARSIZE)
        bytes += desc.dwLinearSize;
      else
        bytes += static_cast<uint64_t>(desc.lPitch) * desc.dwHeight;
      if (video && level == top) *video = (desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0;
    }
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7* next = nullptr;
    if (FAILED(level->GetAttachedSurface(&caps, &next))) next = nullptr;
    level->Release();
    level = next;
  }
  return bytes;
}

uint64_t TextureBytes(bool* wallsInVideo) {
  uint64_t bytes = 0;
  for (int n = 0; n < NumWallTextures; ++n) bytes += ChainBytes(WallTextures[n], n == 0 ? wallsInVideo : nullptr);
  for (IDirectDrawSurface7* t : {BackgroundTexture, PathTexture, GeneratorTexture, ArrowTexture})
    bytes += ChainBytes(t, nullptr);
  return bytes;
}

double ResidentMiB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The frame time that the given share of frames does not exceed (nearest rank).
double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  const size_t rank = std::min(values.size() - 1, static_cast<size_t>(std::ceil(share * static_cast<double>(values.size()))) - 1);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
  return values[rank];
}

// The slowest of the frames whose processor time was at least `share` times
// their time; 0 when there is none.
double SlowestWithProcessorShare(const std::vector<double>& ms, const std::vector<double>& cpuMs, double share) {
  double slowest = 0;
  for (size_t i = 0; i < ms.size() && i < cpuMs.size(); ++i)
    if (cpuMs[i] >= share * ms[i]) slowest = std::max(slowest, ms[i]);
  return slowest;
}

// Appends "case renderer frame ms cpu_ms" lines, one per timed frame: the
// frame's time and the processor time the process spent on it. A slow frame
// with little processor time waited for the machine, not for the drawing.
bool WriteFrameTimes(const std::string& path, const char* caseName, const std::string& renderer,
                     const std::vector<long>& frames, const std::vector<double>& ms,
                     const std::vector<double>& cpuMs) {
  FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return false;
  for (size_t i = 0; i < frames.size(); ++i)
    std::fprintf(f, "%s %s %ld %.3f %.3f\n", caseName, renderer.c_str(), frames[i], ms[i], cpuMs[i]);
  return std::fclose(f) == 0;
}

// ---- Wall texture loads ------------------------------------------------------------------

// The sky and the 68 wall textures loaded the way LoadTextures loads them
// (KovTextureLoadDDS in DXT1), nothing else: the best time of `loads`
// repetitions, each after the previous set is released, and the resident
// memory with the set loaded after the first and after the last repetition.
struct WallLoads {
  double bestMs = 0;
  double residentFirstMiB = 0;
  double residentLastMiB = 0;
};

bool TimeWallLoads(IDirectDraw7* dd, IDirect3DDevice7* device, int loads, WallLoads* out) {
  DDPIXELFORMAT dxt1{};
  dxt1.dwSize = sizeof dxt1;
  dxt1.dwFlags = DDPF_FOURCC;
  dxt1.dwFourCC = FOURCC_DXT1;
  IDirectDrawSurface7* sky = nullptr;
  std::vector<IDirectDrawSurface7*> walls(WALL_TEXTURE_COUNT, nullptr);
  auto releaseAll = [&] {
    KovTextureRelease(&sky);
    for (IDirectDrawSurface7*& t : walls) KovTextureRelease(&t);
  };
  double best = 1e30;
  for (int n = 0; n < loads; ++n) {
    releaseAll();
    const Clock::time_point start = Clock::now();
    bool ok = KovTextureLoadDDS(dd, device, "BACKGROUND1024.DDS", 0, &dxt1, &sky) != 0;
    for (int w = 0; ok && w < WALL_TEXTURE_COUNT; ++w) {
      ok = KovTextureLoadDDS(dd, device, WallTextureFileName(w).c_str(), 0, &dxt1, &walls[static_cast<size_t>(w)]) != 0;
    }
    const double ms = Ms(Clock::now() - start);
    if (!ok) {
      releaseAll();
      return false;
    }
    best = std::min(best, ms);
    if (n == 0) out->residentFirstMiB = ResidentMiB();
    if (n == loads - 1) out->residentLastMiB = ResidentMiB();
  }
  releaseAll();
  out->bestMs = best;
  return true;
}

// ---- Capture -------------------------------------------------------------------------

using zg::gltest::Picture;

// Pixels of a 16-bit (R5G6B5) or 32-bit target as 0xXXRRGGBB, row by row.
Picture PictureOf(const void* bits, uint32_t width, uint32_t height, int32_t pitch, uint32_t bpp) {
  Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(bits) + ptrdiff_t(y) * pitch;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v;
      if (bpp == 32) {
        std::memcpy(&v, row + 4 * x, 4);
      } else {
        uint16_t q;
        std::memcpy(&q, row + 2 * x, 2);
        uint32_t r = (q >> 11) & 31, g = (q >> 5) & 63, b = q & 31;
        v = ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
      }
      p.pixels[size_t(y) * width + x] = v & 0xFFFFFFu;
    }
  }
  return p;
}

// The target's picture, read through Lock (which finishes any rendering
// still pending on it).
bool ReadTarget(IDirectDrawSurface7* target, Picture* out) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (FAILED(target->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return false;
  *out = PictureOf(desc.lpSurface, desc.dwWidth, desc.dwHeight, desc.lPitch, desc.ddpfPixelFormat.dwRGBBitCount);
  target->Unlock(nullptr);
  return true;
}

bool WriteBmp(IDirectDrawSurface7* target, const std::string& path) {
  Picture p;
  if (!ReadTarget(target, &p)) return false;
  zg::gltest::WriteBmp(path, p);
  return true;
}

// ---- The reference frames ----------------------------------------------------------

// Forwards every call to the device's renderer and, while a frame is being
// compared, to the reference renderer too, which draws into a target of its
// own of the same size and format (the device's memory stays the device
// renderer's). The reference takes a new target only at the start of a
// compared frame or when the device's target changes, since taking one
// clears its depth buffer and the device names its target at every draw.
class ReferenceTee final : public zg::d3d::RenderBackend {
 public:
  ReferenceTee(std::unique_ptr<zg::d3d::RenderBackend> real, zg::reference::Renderer& reference)
      : real_(std::move(real)), reference_(reference) {}

  const char* Name() const override { return real_->Name(); }
  zg::raster::Result SetTarget(const zg::raster::RenderTarget& target, const zg::raster::DepthBuffer* depth) override {
    const zg::raster::Result r = real_->SetTarget(target, depth);
    if (comparing_ && (fresh_ || target.pixels != deviceTarget_.pixels || target.width != deviceTarget_.width ||
                       target.height != deviceTarget_.height || target.format != deviceTarget_.format))
      MirrorTarget(target, depth);
    return r;
  }
  zg::raster::Result Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t colour, float z,
                           uint32_t stencil) override {
    const zg::raster::Result r = real_->Clear(x0, y0, x1, y1, flags, colour, z, stencil);
    if (comparing_ && reference_.Clear(x0, y0, x1, y1, flags, colour, z, stencil) != zg::raster::Result::Ok)
      ++refused_;
    return r;
  }
  zg::raster::Result Draw(const zg::raster::State& state, zg::raster::Primitive primitive,
                          const zg::raster::VertexLayout& layout, const void* vertices, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t indexCount) override {
    const zg::raster::Result r = real_->Draw(state, primitive, layout, vertices, vertexCount, indices, indexCount);
    if (comparing_) {
      ++draws_;
      if (reference_.Draw(state, primitive, layout, vertices, vertexCount, indices, indexCount) !=
          zg::raster::Result::Ok)
        ++refused_;
    }
    return r;
  }
  void LoadTexture(const zg::raster::Texture& texture) override { real_->LoadTexture(texture); }
  void Flush() override { real_->Flush(); }
  void ForgetTexture(uint64_t contentId) override { real_->ForgetTexture(contentId); }

  // From the next call on, the frame goes to the reference as well.
  void StartFrame() {
    comparing_ = true;
    fresh_ = true;
    draws_ = refused_ = 0;
  }
  // Stops forwarding and returns the reference's picture of the frame.
  Picture FinishFrame() {
    comparing_ = false;
    reference_.Flush();
    return PictureOf(mirror_.data(), deviceTarget_.width, deviceTarget_.height, mirrorTarget_.pitch,
                     deviceTarget_.format == zg::raster::PixelFormat::R5G6B5 ? 16 : 32);
  }
  int Draws() const { return draws_; }
  int Refused() const { return refused_; }  // calls the reference could not take

 private:
  void MirrorTarget(const zg::raster::RenderTarget& target, const zg::raster::DepthBuffer* depth) {
    fresh_ = false;
    deviceTarget_ = target;
    const uint32_t bytes = target.format == zg::raster::PixelFormat::R5G6B5 ||
                                   target.format == zg::raster::PixelFormat::X1R5G5B5
                               ? 2
                               : 4;
    mirror_.assign(size_t(target.width) * target.height * bytes, 0);
    mirrorTarget_ = target;
    mirrorTarget_.pixels = mirror_.data();
    mirrorTarget_.pitch = static_cast<int32_t>(target.width * bytes);
    if (reference_.SetTarget(mirrorTarget_, depth) != zg::raster::Result::Ok) ++refused_;
  }

  std::unique_ptr<zg::d3d::RenderBackend> real_;
  zg::reference::Renderer& reference_;
  bool comparing_ = false, fresh_ = false;
  zg::raster::RenderTarget deviceTarget_, mirrorTarget_;
  std::vector<uint8_t> mirror_;
  int draws_ = 0, refused_ = 0;
};

// The reference renderer of the run and the tee of the device drawing now.
std::unique_ptr<zg::reference::Renderer> referenceRenderer;
ReferenceTee* currentTee = nullptr;

std::unique_ptr<zg::d3d::RenderBackend> WrapInTee(std::unique_ptr<zg::d3d::RenderBackend> made) {
  auto tee = std::make_unique<ReferenceTee>(std::move(made), *referenceRenderer);
  currentTee = tee.get();
  return tee;
}

// A heat map of the largest channel difference per pixel: black where the
// pictures agree, through red (8 levels) to yellow and white (32 and more).
Picture HeatMap(const Picture& a, const Picture& b) {
  Picture heat{a.width, a.height, std::vector<uint32_t>(a.pixels.size())};
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    int d = 0;
    for (int c = 0; c < 3; ++c)
      d = std::max(d, std::abs(static_cast<int>((a.pixels[i] >> (8 * c)) & 255) -
                               static_cast<int>((b.pixels[i] >> (8 * c)) & 255)));
    const uint32_t level = static_cast<uint32_t>(std::min(255, d * 8));  // 32 levels fill the scale
    const uint32_t red = std::min(255u, level * 3), green = level > 85 ? std::min(255u, (level - 85) * 3) : 0,
                   blue = level > 170 ? (level - 170) * 3 : 0;
    heat.pixels[i] = red << 16 | green << 8 | blue;
  }
  return heat;
}

// PSNR over the colour channels of the pixels where mask is 0.
double PsnrAwayFromEdges(const Picture& a, const Picture& b, const std::vector<uint8_t>& mask) {
  double squares = 0;
  size_t counted = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (i < mask.size() && mask[i]) continue;
    for (int c = 0; c < 3; ++c) {
      const int d = static_cast<int>((a.pixels[i] >> (8 * c)) & 255) - static_cast<int>((b.pixels[i] >> (8 * c)) & 255);
      squares += static_cast<double>(d) * d;
    }
    ++counted;
  }
  if (counted == 0 || squares == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 * 3.0 * static_cast<double>(counted) / squares);
}

// Writes the renderer's and the reference's pictures of the frame and their
// heat map, and prints how close they are.
void CompareWithReference(const std::string& dir, const std::string& name, IDirectDrawSurface7* target) {
  Picture reference = currentTee->FinishFrame();
  Picture drawn;
  if (!ReadTarget(target, &drawn)) {
    std::fprintf(stderr, "cannot read the target of %s\n", name.c_str());
    return;
  }
  zg::gltest::WriteBmp(dir + "/" + name + "_renderer.bmp", drawn);
  zg::gltest::WriteBmp(dir + "/" + name + "_reference.bmp", reference);
  zg::gltest::WriteBmp(dir + "/" + name + "_heat.bmp", HeatMap(drawn, reference));
  const zg::gltest::Agreement whole = zg::gltest::Compare(drawn, reference);
  const double interior = PsnrAwayFromEdges(drawn, reference, referenceRenderer->EdgeMask());
  std::printf("reference.%s.psnr %.2f dB\n", name.c_str(), whole.psnr);
  std::printf("reference.%s.psnr_away_from_edges %.2f dB\n", name.c_str(), interior);
  std::printf("reference.%s.far_pixels %.3f %%\n", name.c_str(), 100.0 * whole.farShare);
  std::printf("reference.%s.draws %d draws\n", name.c_str(), currentTee->Draws());
  std::printf("reference.%s.refused %d calls\n", name.c_str(), currentTee->Refused());
  std::fflush(stdout);
}

// ---- Timing the passes ----------------------------------------------------------------

const char* const kPassNames[] = {"background", "textured_walls", "cubes", "glass_walls",
                                  "path",       "arrows",         "goal",  "info_window"};
static_assert(PASS_COUNT <= sizeof kPassNames / sizeof kPassNames[0], "a name for every pass");

struct PassClock {
  Clock::time_point last;
  double ms[PASS_COUNT] = {};
};
PassClock passClock;

void TimePass(ScenePass pass) {
  zg::ddraw::FlushPendingRendering();
  const Clock::time_point now = Clock::now();
  passClock.ms[pass] += Ms(now - passClock.last);
  passClock.last = now;
}

void SetLayers(const std::string& layers) {
  ShowBackground = layers.find('B') != std::string::npos;
  ShowTexturedWalls = layers.find('T') != std::string::npos;
  ShowGenerators = layers.find('G') != std::string::npos;
  ShowClearWalls = layers.find('C') != std::string::npos;
  ShowPath = layers.find('R') != std::string::npos;
}

// ---- One case ------------------------------------------------------------------------

struct Figure {
  std::string name;
  double value;
  const char* unit;
  int decimals;
};

// Figures of each case and renderer, for the side-by-side lines.
struct Measured {
  std::string caseName, renderer;
  double fps, loadWallsMs;
};
std::vector<Measured> measured;

bool RunCase(const Options& o, const Ride& ride, uint32_t width, uint32_t height, uint32_t bpp,
             const std::string& wantedRenderer) {
  char caseName[64];
  std::snprintf(caseName, sizeof caseName, "%ux%ux%u", width, height, bpp);
  // The hardware devices take their renderer from the environment when
  // they first draw.
  setenv("ZIGGURAT_RENDERER", wantedRenderer.c_str(), 1);
  View view;
  if (!view.Open(width, height, bpp, o.device)) {
    std::fprintf(stderr, "cannot set up a %s target with a %s device\n", caseName, o.device.c_str());
    return false;
  }
  const std::string renderer = zg::d3d::Device::From(view.device)->RendererName();

  // What InitView builds, then the texture loads again to time them.
  StartRide();
  if (!InitView(view.dd, view.d3d, view.device, width, height)) {
    std::fprintf(stderr, "InitView failed on %s\n", caseName);
    return false;
  }
  view.viewBuilt = true;
  double loadMs = 1e30;
  for (int n = 0; n < o.loads; ++n) {
    ReleaseTextures();
    const Clock::time_point start = Clock::now();
    const int loaded = LoadTextures(view.dd, view.device);
    const double ms = Ms(Clock::now() - start);
    if (!loaded) {
      std::fprintf(stderr, "LoadTextures failed on %s\n", caseName);
      return false;
    }
    loadMs = std::min(loadMs, ms);
  }
  AssignWallTextures();
  const double residentMiB = ResidentMiB();
  WallLoads wallLoads;
  if (!TimeWallLoads(view.dd, view.device, o.loads, &wallLoads)) {
    std::fprintf(stderr, "the wall texture loads failed on %s\n", caseName);
    return false;
  }
  bool wallsInVideo = false;
  const double textureMiB = static_cast<double>(TextureBytes(&wallsInVideo)) / (1024.0 * 1024.0);

  const DWORD clearFlags = (Shell.clearOn ? D3DCLEAR_TARGET : 0) | D3DCLEAR_ZBUFFER;
  const long frames = o.frames > 0 ? o.frames : ride.length;

  // A few frames of the start view to settle caches and threads, then the
  // ride from its start.
  SetLayers(o.layers);
  ShowInfoWindow = o.window != "none";
  InfoWindowIndex = o.window == "help" ? 1 : 0;
  CompareMode = !o.compare.empty();
  WallView = o.compare == "source" ? WALL_VIEW_SOURCE : o.compare == "error" ? WALL_VIEW_ERROR : WALL_VIEW_DXT1;
  for (int n = 0; n < o.warmup; ++n) {
    view.device->Clear(0, nullptr, clearFlags, Shell.clearColour, 1.0f, 0);
    DrawScene(view.device);
  }
  zg::ddraw::FlushPendingRendering();
  StartRide();

  double totalMs = 0, slowestMs = 0, cpuSeconds = 0;
  long timedFrames = 0, slowestFrame = -1, passFrames = 0;
  std::vector<double> frameMs;  // every timed frame, for the percentiles
  std::vector<long> frameNumbers;
  std::vector<double> frameCpuMs;
  frameMs.reserve(static_cast<size_t>(frames));
  double clearMs = 0, endMs = 0, passFrameMs = 0;
  passClock = PassClock{};
  size_t nextCapture = 0;
  for (long frame = 0; frame < frames; ++frame) {
    const FrameInput input = frame < ride.length ? ride.inputs[frame] : FrameInput{};
    const bool timePasses = frame % o.passEvery == o.passEvery - 1 || o.passEvery == 1;
    ScenePassHook = timePasses ? TimePass : nullptr;

    const bool captureFrame = nextCapture < ride.captureFrames.size() && ride.captureFrames[nextCapture] == frame;
    if (captureFrame && currentTee) currentTee->StartFrame();
    const double cpuStart = CpuSeconds();
    const Clock::time_point start = Clock::now();
    view.device->Clear(0, nullptr, clearFlags, Shell.clearColour, 1.0f, 0);
    ApplyInput(input, o.stepMs);
    CompareUpdateFrame();
    if (timePasses) {
      zg::ddraw::FlushPendingRendering();
      passClock.last = Clock::now();
      clearMs += Ms(passClock.last - start);
    }
    DrawScene(view.device);
    zg::ddraw::FlushPendingRendering();
    const Clock::time_point end = Clock::now();
    const double ms = Ms(end - start);
    if (timePasses) {
      endMs += Ms(end - passClock.last);
      passFrameMs += ms;
      ++passFrames;
    }
    if (!timePasses || o.passEvery == 1) {
      const double cpu = CpuSeconds() - cpuStart;
      cpuSeconds += cpu;
      frameCpuMs.push_back(1000.0 * cpu);
      totalMs += ms;
      ++timedFrames;
      frameMs.push_back(ms);
      frameNumbers.push_back(frame);
      if (ms > slowestMs) slowestMs = ms, slowestFrame = frame;
    }
    if (frame < ride.length && !(ViewerCell() == ride.cells[frame])) {
      std::fprintf(stderr, "frame %ld left the dry run's route\n", frame);
      return false;
    }
    if (captureFrame) {
      char number[32];
      std::snprintf(number, sizeof number, "_f%05ld", frame);
      const std::string name = "scene_" + std::string(caseName) + "_" + o.device + "_" + renderer + number;
      if (!o.captureDir.empty() && !WriteBmp(view.target, o.captureDir + "/" + name + ".bmp"))
        std::fprintf(stderr, "cannot write %s in %s\n", name.c_str(), o.captureDir.c_str());
      if (currentTee) CompareWithReference(o.referenceDir, name, view.target);
      ++nextCapture;
    }
  }
  ScenePassHook = nullptr;
  SetFrameClock(nullptr);
  SetLayers("BTGCR");
  currentTee = nullptr;  // the device goes with the view
  // What drawing the route added: decoded textures or caches the renderer keeps.
  const double residentAfterRouteMiB = ResidentMiB();

  if (!o.frameTimes.empty() && !WriteFrameTimes(o.frameTimes, caseName, renderer, frameNumbers, frameMs, frameCpuMs))
    std::fprintf(stderr, "cannot write %s\n", o.frameTimes.c_str());

  const double fps = timedFrames && totalMs > 0 ? 1000.0 * static_cast<double>(timedFrames) / totalMs : 0;
  std::vector<Figure> figures = {
      {"fps", fps, "fps", 1},
      {"mean_frame_ms", timedFrames ? totalMs / static_cast<double>(timedFrames) : 0, "ms", 3},
      {"cpu_ms_per_frame", timedFrames ? 1000.0 * cpuSeconds / static_cast<double>(timedFrames) : 0, "ms", 3},
      {"slowest_ms", slowestMs, "ms", 3},
      {"slowest_frame", static_cast<double>(slowestFrame), "frame", 0},
      // Single slow frames come and go with whatever else the machine does;
      // the percentiles show how far the rest of the route stays from them.
      {"p99_frame_ms", Percentile(frameMs, 0.99), "ms", 3},
      {"p999_frame_ms", Percentile(frameMs, 0.999), "ms", 3},
      // The slowest frame that kept both cores of the machine at work (its
      // processor time at least 1.5 times its time). A slow frame with less
      // lost a core to something else on the machine.
      {"slowest_two_core_ms", SlowestWithProcessorShare(frameMs, frameCpuMs, 1.5), "ms", 3},
  };
  const double perPassFrame = passFrames ? 1.0 / static_cast<double>(passFrames) : 0;
  figures.push_back({"clear_ms", clearMs * perPassFrame, "ms", 3});
  for (int p = 0; p < PASS_COUNT; ++p)
    figures.push_back({std::string(kPassNames[p]) + "_ms", passClock.ms[p] * perPassFrame, "ms", 3});
  figures.push_back({"end_scene_ms", endMs * perPassFrame, "ms", 3});
  figures.push_back({"timed_pass_frame_ms", passFrameMs * perPassFrame, "ms", 3});
  figures.push_back({"load_textures_ms", loadMs, "ms", 1});
  figures.push_back({"resident_mib", residentMiB, "MiB", 1});
  figures.push_back({"resident_after_route_mib", residentAfterRouteMiB, "MiB", 1});
  figures.push_back({"load_walls_ms", wallLoads.bestMs, "ms", 1});
  figures.push_back({"load_walls_resident_first_mib", wallLoads.residentFirstMiB, "MiB", 1});
  figures.push_back({"load_walls_resident_last_mib", wallLoads.residentLastMiB, "MiB", 1});
  figures.push_back({"texture_mib", textureMiB, "MiB", 2});
  figures.push_back({"frames", static_cast<double>(frames), "frames", 0});

  std::printf("RESULT case=%s device=%s renderer=%s layers=%s zbuffer=%u", caseName, o.device.c_str(),
              renderer.c_str(), o.layers.c_str(), static_cast<unsigned>(view.zDepth));
  for (const Figure& f : figures) std::printf(" %s=%.*f", f.name.c_str(), f.decimals, f.value);
  if (!o.compare.empty()) std::printf(" compare=%s", o.compare.c_str());
  std::printf(" textures_in=%s\n", wallsInVideo ? "video" : "system");
  for (const Figure& f : figures)
    std::printf("scene.%s.%s.%s %.*f %s\n", caseName, renderer.c_str(), f.name.c_str(), f.decimals, f.value,
                f.unit);
  measured.push_back({caseName, renderer, fps, wallLoads.bestMs});
  std::fflush(stdout);
  return true;
}

void PrintLoad() {
  FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return;
  double one = 0, five = 0, fifteen = 0;
  if (std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) == 3)
    std::fprintf(stderr, "machine load (1, 5, 15 min): %.2f %.2f %.2f on %ld cores\n", one, five, fifteen,
                 sysconf(_SC_NPROCESSORS_ONLN));
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: bench_scene [--res 640x480,1024x768] [--bpp 32,16] [--frames N] "
                 "[--device hal|tnl|rgb] [--renderer software,gl] [--layers BTGCR] [--window title|help|none] [--compare dxt1|source|error] [--capture DIR] [--reference DIR] [--frame-times FILE] [--loads 5] "
                 "[--pass-every 4] [--warmup 10] [--step-ms 16] [--print-route]\n");
    return 2;
  }
  Ride ride;
  if (!DryRun(o.stepMs, ride)) return 1;
  if (o.printRoute) PrintRoute(ride, o.stepMs);

  // The demo's own set-up of the shell and its windows, as the program runs it.
  char commandLine[] = "";
  SetupApplication(nullptr, nullptr, commandLine);
  PrintLoad();
  bool ok = true;
  if (std::find(o.renderers.begin(), o.renderers.end(), "gl") != o.renderers.end()) {
    std::string why;
    if (zg::gl::ContextAvailable(&why))
      std::fprintf(stderr, "OpenGL: %s\n", zg::gl::ContextDescription().c_str());
    else
      std::fprintf(stderr, "OpenGL: no context (%s)\n", why.c_str());
  }
  if (!o.referenceDir.empty()) {
    std::string why;
    referenceRenderer = zg::reference::Renderer::Create(&why);
    if (!referenceRenderer) {
      std::fprintf(stderr, "no reference renderer: %s\n", why.c_str());
      return 1;
    }
    std::fprintf(stderr, "reference: %s\n", referenceRenderer->Description().c_str());
    // The demo's window and goal quads lie on whole pixel rows.
    referenceRenderer->GiveRowTiesToTheTriangleBelow(true);
    zg::d3d::SetRenderBackendWrapper(WrapInTee);
  }
  for (auto [w, h] : o.sizes)
    for (uint32_t bpp : o.depths)
      for (const std::string& renderer : o.renderers)
        if (!RunCase(o, ride, w, h, bpp, renderer)) ok = false;
  // The renderers side by side: frame rate and wall texture loads.
  for (const Measured& a : measured) {
    if (a.renderer != "software") continue;
    for (const Measured& b : measured) {
      if (b.caseName != a.caseName || b.renderer != "gl") continue;
      std::printf("compare scene.%s.fps software=%.1f gl=%.1f software/gl=%.2f\n", a.caseName.c_str(), a.fps, b.fps,
                  b.fps > 0 ? a.fps / b.fps : 0.0);
      std::printf("compare scene.%s.load_walls_ms software=%.1f gl=%.1f\n", a.caseName.c_str(), a.loadWallsMs,
                  b.loadWallsMs);
    }
  }
  zg::d3d::SetRenderBackendWrapper(nullptr);
  referenceRenderer.reset();
  CloseApplication();
  PrintLoad();
  return ok ? 0 : 1;
}
