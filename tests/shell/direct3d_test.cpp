// Direct3D set-up and release in each configuration, and every failure of
// the set-up, run through the whole program on the headless platform.
#include <gtest/gtest.h>

#include <string>

#include "platform/faults.h"
#include "program_run.h"
#include "shell/enumeration.h"

namespace {

// What the set-up built, as seen from inside InitView.
struct Built {
    bool primary = false, backBuffer = false, zBuffer = false, clipper = false, device = false;
    // Tells whether the Z buffer hangs on the surface that is rendered to, not merely whether one
    // exists.
    bool zAttachedToTarget = false;
    DWORD zCaps = 0;
    // Read from the primary surface's description. It counts the surfaces behind the primary, so
    // triple buffering gives 2.
    DWORD backBufferCount = 0;
    DWORD targetWidth = 0, targetHeight = 0;
    // Starts at an address no query returns, so that a null answer can be told from a query that
    // wrote nothing.
    void* queriedBackBuffer = (void*)1;
    void* queriedZBuffer = (void*)1;
    const GUID* queriedGuid = nullptr;
    int queriedDepth = 0, queriedBuffering = 0, queriedFullScreen = -1;
};

// Has to run while the set-up is alive, since the shell's pointers are null again once the program
// has ended. It copies what the tests need into plain values and keeps no reference to a surface.
Built Inspect() {
    Built built;
    built.primary = Shell.primary != nullptr;
    built.backBuffer = Shell.backBuffer != nullptr;
    built.zBuffer = Shell.zBuffer != nullptr;
    built.clipper = Shell.clipper != nullptr;
    built.device = Shell.device != nullptr;
    // The surface rendered to: the back buffer where there is one, otherwise the primary itself,
    // as in full screen with BUFFER=1.
    IDirectDrawSurface7* target = Shell.backBuffer ? Shell.backBuffer : Shell.primary;
    if (Shell.zBuffer && target) {
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_ZBUFFER;
        IDirectDrawSurface7* attached = nullptr;
        if (SUCCEEDED(target->GetAttachedSurface(&caps, &attached))) {
            built.zAttachedToTarget = attached == Shell.zBuffer;
            // GetAttachedSurface adds a reference to the surface it returns. Without this Release
            // the Z buffer would outlive the shell's own release.
            attached->Release();
        }
        DDSCAPS2 zCaps{};
        Shell.zBuffer->GetCaps(&zCaps);
        built.zCaps = zCaps.dwCaps;
    }
    DDSURFACEDESC2 desc{};
    // DirectDraw requires the size to be set before GetSurfaceDesc; a structure with size 0 would
    // be rejected.
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    if (Shell.primary && SUCCEEDED(Shell.primary->GetSurfaceDesc(&desc))) built.backBufferCount = desc.dwBackBufferCount;
    // Cleared before it is used again, so nothing from the primary's description can be mistaken
    // for the target's.
    desc = DDSURFACEDESC2{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    if (target && SUCCEEDED(target->GetSurfaceDesc(&desc))) {
        built.targetWidth = desc.dwWidth;
        built.targetHeight = desc.dwHeight;
    }
    // The same facts are asked for through the application's own interface, so the tests can
    // compare the answers with the shell's fields.
    GantryQueryVariable(GANTRY_VAR_BACK_BUFFER, &built.queriedBackBuffer);
    GantryQueryVariable(GANTRY_VAR_ZBUFFER, &built.queriedZBuffer);
    GantryQueryVariable(GANTRY_VAR_DEVICE_GUID, &built.queriedGuid);
    GantryQueryVariable(GANTRY_VAR_COLOUR_DEPTH, &built.queriedDepth);
    GantryQueryVariable(GANTRY_VAR_BUFFERING_MODE, &built.queriedBuffering);
    GantryQueryVariable(GANTRY_VAR_FULLSCREEN, &built.queriedFullScreen);
    return built;
}

class Direct3D : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        // Inspects from inside InitView, when the surfaces and the device exist. Each InitView
        // overwrites built, so after several of them, or several runs, it describes the latest.
        App().onInitView = [this] { built = Inspect(); };
    }
    Built built;
};

TEST_F(Direct3D, WindowHasAClippedPrimaryAndAnOffscreenBackBuffer) {
    // Asks for three buffers to show that a window does not take up the setting: the query below
    // must still answer 2.
    Run("1024x768x32", "BUFFER=3");
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_TRUE(built.primary && built.backBuffer && built.clipper && built.device);
    // No flag asked for a Z buffer, so none is made, and the query for it must overwrite its
    // starting value with null.
    EXPECT_FALSE(built.zBuffer);
    // The back buffer has the size of the window, not that of the 1024 x 768 desktop.
    EXPECT_EQ(built.targetWidth, 640u);
    EXPECT_EQ(built.targetHeight, 480u);
    EXPECT_EQ(App().viewWidth, 640u);
    EXPECT_NE(built.queriedBackBuffer, nullptr);
    EXPECT_EQ(built.queriedZBuffer, nullptr);
    EXPECT_EQ(built.queriedDepth, 32);
    EXPECT_EQ(built.queriedBuffering, 2);  // a window is always double-buffered
    EXPECT_EQ(built.queriedFullScreen, 0);
    // Stops the test here on null, because the next line dereferences the pointer.
    ASSERT_NE(built.queriedGuid, nullptr);
    EXPECT_EQ(*built.queriedGuid, Devices[0][GtyDefaultDevice(0)].desc.deviceGUID);
    EXPECT_TRUE(Printed("** Gantry Initialising D3D **\n"));
}

// A buffering mode and the chain it should give: the primary counts as one of the buffers, so
// BUFFER=1 has no back buffer, BUFFER=2 has one and BUFFER=3 two.
struct FullScreenCase {
    const char* commandLine;
    bool backBuffer;
    DWORD backBufferCount;
    int buffering;
};

class FullScreen : public Direct3D, public ::testing::WithParamInterface<FullScreenCase> {};

TEST_P(FullScreen, BuildsTheChainAndAttachesTheZBufferToTheTarget) {
    App().onSetup = [](HWND window) {
        GantryConfigure(nullptr, nullptr, nullptr, nullptr, GANTRY_ZBUFFER);
        // The close message is only queued here, so the set-up still takes place and InitView is
        // reached before the program acts on it and ends.
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    Run("1024x768x32", GetParam().commandLine);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_TRUE(built.primary);
    EXPECT_EQ(built.backBuffer, GetParam().backBuffer);
    EXPECT_EQ(built.backBufferCount, GetParam().backBufferCount);
    EXPECT_FALSE(built.clipper);
    EXPECT_TRUE(built.zBuffer);
    // Holds in all three buffering modes: with BUFFER=1 the Z buffer is attached to the primary
    // surface, otherwise to the back buffer.
    EXPECT_TRUE(built.zAttachedToTarget);
    EXPECT_EQ(built.targetWidth, 800u);
    EXPECT_EQ(built.targetHeight, 600u);
    EXPECT_EQ(App().viewWidth, 800u);
    EXPECT_EQ(built.queriedBuffering, GetParam().buffering);
    // The desktop has 32 bits; 16 is the depth of the mode that was set, which is what the query
    // gives in full screen.
    EXPECT_EQ(built.queriedDepth, 16);
    EXPECT_EQ(built.queriedFullScreen, 1);
    if (!GetParam().backBuffer) {
        // The field started out non-null, so null here proves that the query wrote its answer.
        EXPECT_EQ(built.queriedBackBuffer, nullptr);
    }
    EXPECT_NE(built.queriedZBuffer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Buffering, FullScreen,
                         ::testing::Values(FullScreenCase{"FULLSCREEN WIDTH=800 HEIGHT=600 BUFFER=1", false, 0, 1},
                                           FullScreenCase{"FULLSCREEN WIDTH=800 HEIGHT=600 BUFFER=2", true, 1, 2},
                                           FullScreenCase{"FULLSCREEN WIDTH=800 HEIGHT=600 BUFFER=3", true, 2, 3}));

TEST_F(Direct3D, HardwareDevicesPutTheZBufferInVideoMemorySoftwareInSystemMemory) {
    App().onSetup = [](HWND window) {
        GantryConfigure(nullptr, nullptr, nullptr, nullptr, GANTRY_ZBUFFER);
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    // With no device named on the command line the default device is used, and its Z buffer is
    // expected in video memory.
    Run("1024x768x32");
    EXPECT_TRUE(built.zAttachedToTarget);
    EXPECT_TRUE(built.zCaps & DDSCAPS_VIDEOMEMORY) << std::hex << built.zCaps;
    // The hooks stay in place for the second run, which replaces the contents of built. RGBDEVICE
    // selects device 0, the software one, whose Z buffer belongs in system memory.
    Run("1024x768x32", "RGBDEVICE");
    EXPECT_EQ(Shell.deviceIndex, 0);
    EXPECT_TRUE(built.zCaps & DDSCAPS_SYSTEMMEMORY) << std::hex << built.zCaps;
}

TEST_F(Direct3D, EverythingIsReleasedAndReleasingTwiceIsHarmless) {
    Run("1024x768x32", "FULLSCREEN");
    // The program has already released everything by itself when Run returns; the null pointers
    // below are its doing.
    EXPECT_EQ(App().Count("FreeView"), 1);
    EXPECT_EQ(Shell.directDraw, nullptr);
    EXPECT_EQ(Shell.direct3D, nullptr);
    EXPECT_EQ(Shell.device, nullptr);
    EXPECT_EQ(Shell.primary, nullptr);
    EXPECT_EQ(Shell.backBuffer, nullptr);
    EXPECT_EQ(Shell.zBuffer, nullptr);
    EXPECT_EQ(Shell.clipper, nullptr);
    // With the pointers already null these calls have nothing left to release, and they must not
    // hand the view back again: the count of FreeView stays at 1.
    GtyReleaseAll();
    GtyReleaseAll();
    EXPECT_EQ(App().Count("FreeView"), 1);
}

// ---- Failures -------------------------------------------------------------------------------

struct FailureCase {
    const char* call;
    // Picks out one of several equal calls. In a window the first CreateSurface makes the primary
    // surface, the second the back buffer and the third the Z buffer.
    int nth;  // enumeration makes some of the same calls first
    const char* commandLine;
    const char* line;
    const char* box;
};

class SetUpFailures : public Direct3D, public ::testing::WithParamInterface<FailureCase> {
protected:
    // A failure that was armed but never reached would otherwise strike in a later test. Clearing
    // here also covers a test that ends before its own clearing.
    void TearDown() override { zg::ClearFailures(); }
};

TEST_P(SetUpFailures, ShowTheirLineAndBoxAndEndTheProgram) {
    const FailureCase& c = GetParam();
    App().onSetup = [&c](HWND) {
        // The Z buffer has to be requested, or its creation and attachment would not happen and
        // the cases that make them fail would not be reached.
        GantryConfigure(nullptr, nullptr, nullptr, nullptr, GANTRY_ZBUFFER);
        // Armed from the set-up hook, when the enumeration is already done, so the failure strikes
        // the building of Direct3D and not the search for drivers. No close message is posted,
        // because the failure itself must end the program.
        zg::FailCall(c.call, c.nth);
    };
    Run("1024x768x32", c.commandLine);
    zg::ClearFailures();
    // A failed set-up still gives exit code 0, so the tests have to recognise it by its output.
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(Printed(c.line)) << c.call << "\n" << output;
    EXPECT_TRUE(Printed(c.box)) << c.call << "\n" << output;
    // Whichever step failed, its own line is followed by this common pair from the caller.
    EXPECT_TRUE(Printed("Gantry *ERROR* : GtyInitialiseDirect3D() failed in Winmain().\n"));
    EXPECT_TRUE(Printed("Failed to initialise Direct3D\n"));
    EXPECT_EQ(App().Count("CloseApplication"), 1);
    // No frame may be drawn on a half-built set-up, yet the application is still closed once.
    EXPECT_EQ(App().Count("RenderScene"), 0);
    // The steps that succeeded before the failure must be undone: a failing SetViewport, for
    // example, leaves surfaces and a device to release.
    EXPECT_EQ(Shell.directDraw, nullptr);
    EXPECT_EQ(Shell.primary, nullptr);
}

// Joined to the option that follows by the compiler, so FS "BUFFER=1" becomes one command line.
// The trailing space keeps HEIGHT=600 and BUFFER=1 apart.
#define FS "FULLSCREEN WIDTH=800 HEIGHT=600 "
// CreateSurface is listed in two forms: the one marked OutOfVideoMemory leads to the advice about
// a lower resolution, window size or buffering mode, the plain one to a general message. Cases
// with FS alone go through the path that fetches an attached back buffer.
INSTANTIATE_TEST_SUITE_P(
    Steps, SetUpFailures,
    ::testing::Values(
        FailureCase{"DirectDrawCreateEx", 1, "", "Gantry *ERROR* : DirectDrawCreateEx() failed\n",
                    "Failed to create DirectDraw object"},
        FailureCase{"IDirectDraw7::QueryInterface", 1, "", "Gantry *ERROR* : QueryInterface() for IDirect3D7 failed\n",
                    "Unable to get D3D7 interface from DirectDraw7\n"},
        FailureCase{"IDirectDraw7::SetCooperativeLevel", 1, FS,
                    "Gantry *ERROR* : SetCooperativeLevel() (EXCLUSIVE | FULLSCREEN) failed.\n",
                    "Failed to set Cooperative Level to FullScreen\nExiting program"},
        FailureCase{"IDirectDraw7::SetDisplayMode", 1, FS, "Gantry *ERROR* : SetDisplayMode() failed\n",
                    "Unable to set display mode to 800x600x16\nExiting program"},
        FailureCase{"IDirectDraw7::CreateSurface(OutOfVideoMemory)", 1, FS "BUFFER=1",
                    "Gantry *ERROR* : CreateSurface() failed (Primary surface)\n",
                    "Not enough memory to create front buffer\nPlease restart the program with a lower resolution"},
        FailureCase{"IDirectDraw7::CreateSurface", 1, FS "BUFFER=1",
                    "Gantry *ERROR* : CreateSurface() failed (Primary surface)\n", "Failed to create primary surface"},
        FailureCase{"IDirectDrawSurface7::GetSurfaceDesc", 1, FS "BUFFER=1",
                    "Gantry *ERROR* : GetSurfaceDesc() failed (Primary surface).\n",
                    "Unable to get front buffer surface description\nExiting program"},
        FailureCase{"IDirectDraw7::CreateSurface(OutOfVideoMemory)", 1, FS "BUFFER=3",
                    "Gantry *ERROR* : CreateSurface() failed (Primary surface).\n",
                    "Not enough memory to create surfaces\nPlease restart the program with a lower resolution or "
                    "with a lower Buffering mode"},
        FailureCase{"IDirectDraw7::CreateSurface", 1, FS, "Gantry *ERROR* : CreateSurface() failed (Primary surface).\n",
                    "Failed to create surface"},
        FailureCase{"IDirectDrawSurface7::GetAttachedSurface", 1, FS,
                    "Gantry *ERROR* : GetAttachedSurface() failed (Primary surface) \n",
                    "Unable to retrieve variable to back buffer"},
        FailureCase{"IDirectDrawSurface7::GetSurfaceDesc", 1, FS,
                    "Gantry *ERROR* : GetSurfaceDesc() failed (Back buffer).\n",
                    "Unable to get back buffer surface description"},
        FailureCase{"IDirectDraw7::SetCooperativeLevel", 1, "", "Gantry *ERROR* : SetCooperativeLevel() (NORMAL) failed.\n",
                    "Unable to set Cooperative Level to Normal for Window mode\nExiting program"},
        FailureCase{"IDirectDraw7::CreateSurface(OutOfVideoMemory)", 1, "",
                    "Gantry *ERROR* : CreateSurface() failed (Primary surface).\n",
                    "Not enough memory to create primary surface\nPlease restart the program with a lower window size"},
        FailureCase{"IDirectDraw7::CreateSurface", 1, "", "Gantry *ERROR* : CreateSurface() failed (Primary surface).\n",
                    "Failed to create primary surface for Window mode\nExiting program"},
        FailureCase{"IDirectDraw7::CreateSurface(OutOfVideoMemory)", 2, "",
                    "Gantry *ERROR* : CreateSurface() failed (Back buffer).\n",
                    "Not enough memory to create back buffer\nPlease restart the program with a lower window size"},
        FailureCase{"IDirectDraw7::CreateSurface", 2, "", "Gantry *ERROR* : CreateSurface() failed (Back buffer).\n",
                    "Failed to create back buffer in Window mode\nExiting program"},
        FailureCase{"IDirectDraw7::CreateClipper", 1, "", "Gantry *ERROR* : CreateClipper() failed.\n",
                    "Failed to create Clipper\nExiting program"},
        FailureCase{"IDirectDrawClipper::SetHWnd", 1, "", "Gantry *ERROR* : SetHWnd() failed.\n",
                    "Failed to set window handle for clipping\nExiting program"},
        FailureCase{"IDirectDraw7::CreateSurface(OutOfVideoMemory)", 3, "",
                    "Gantry *ERROR* : Not enough memory to create Z-Buffer.\n",
                    "Not enough memory to create Z-Buffer surface\nExiting program"},
        FailureCase{"IDirectDraw7::CreateSurface", 3, "", "Gantry *ERROR* : CreateSurface() failed (Z-Buffer).\n",
                    "Failed to create Z-Buffer\nExiting program"},
        FailureCase{"IDirectDrawSurface7::AddAttachedSurface", 1, "",
                    "Gantry *ERROR* : AddAttachedSurface() failed (Z-Buffer to Back buffer).\n",
                    "Failed to attach Z-Buffer to back buffer\nExiting program"},
        FailureCase{"IDirectDrawSurface7::AddAttachedSurface", 1, FS "BUFFER=1",
                    "Gantry *ERROR* : AddAttachedSurface() failed (Z-Buffer to Primary surface).\n",
                    "Failed to attach Z-Buffer to primary buffer\nExiting program"},
        FailureCase{"IDirect3D7::CreateDevice", 1, "",
                    "Gantry *ERROR* : CreateDevice() failed (D3D Device to Back buffer).\n",
                    "Unable to create D3D device 3\nExiting program"},
        FailureCase{"IDirect3D7::CreateDevice", 1, FS "BUFFER=1",
                    "Gantry *ERROR* : CreateDevice() failed (D3D Device to primary surface) .\n",
                    "Unable to create D3D device 3\nExiting program"},
        FailureCase{"IDirect3DDevice7::SetViewport", 1, "", "Gantry *ERROR* : SetViewport() failed.\n",
                    "Failed to set viewport\nExiting program"}));
#undef FS

TEST_F(Direct3D, AFailingInitViewEndsTheProgram) {
    // 0 is the application's way of reporting failure from InitView. Direct3D itself has been
    // built by then, so this tests the last step of the set-up.
    App().initViewResult = 0;
    Run("1024x768x32");
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(Printed("Gantry *ERROR* : InitView() failed.\n"));
    EXPECT_TRUE(Printed("The InitView() function has failed\nExiting program"));
    EXPECT_EQ(App().Count("FreeView"), 0);  // no view was made
    EXPECT_EQ(App().Count("CloseApplication"), 1);
}

TEST_F(Direct3D, SilentFailuresHideTheInitViewMessage) {
    App().initViewResult = 0;
    // Suppresses only the message about InitView. The general line from the caller is still
    // expected, so the program does not end without a trace.
    App().onSetup = [](HWND) { GantryConfigure(nullptr, nullptr, nullptr, nullptr, GANTRY_SILENT_FAILURES); };
    Run("1024x768x32");
    EXPECT_FALSE(Printed("InitView() failed"));
    EXPECT_TRUE(Printed("Gantry *ERROR* : GtyInitialiseDirect3D() failed in Winmain().\n"));
}

// ---- Enumeration through the platform ------------------------------------------------------------

TEST_F(Direct3D, EnumerationFillsTheTablesOfTheHeadlessDisplay) {
    Run("1024x768x32");
    ASSERT_GE(DriverCount, 1);
    EXPECT_TRUE(Drivers[0].canRenderWindowed);
    ASSERT_GT(ModeCount[0], 0);
    // Compares neighbours only, which is enough to prove the whole order, and does nothing for a
    // table with a single mode.
    for (int i = 0; i + 1 < ModeCount[0]; ++i) {
        const DisplayModeRecord& a = Modes[0][i];
        const DisplayModeRecord& b = Modes[0][i + 1];
        // Depth outweighs size in this key: 1024x768x32 gives 1024 + 768 + 32000 = 33792 and
        // 1024x768x16 gives 17792. Equal keys are allowed in either order.
        EXPECT_GE(a.width + a.height + 1000 * a.bpp, b.width + b.height + 1000 * b.bpp);
        EXPECT_GE(a.bpp, 16u);
    }
    // The search gives a negative number when the mode is missing; the default is then mode 0, the
    // head of the sorted table.
    int expectedDefault = GtyFindDisplayMode(0, 640, 480, 16);
    EXPECT_EQ(DefaultMode[0], expectedDefault < 0 ? 0 : expectedDefault);
    ASSERT_GE(DeviceCount[0], 3);
    // The RGBDEVICE tests depend on this position: they expect device 0 to be the software device.
    EXPECT_EQ(Devices[0][0].isHardware, 0);
    for (int d = 0; d < DeviceCount[0]; ++d) {
        const DeviceRecord& device = Devices[0][d];
        if (device.desc.deviceGUID == IID_IDirect3DTnLHalDevice) {
            EXPECT_EQ(std::string(device.name).find('&'), std::string::npos);
        }
        // Formats rise by depth and then by stencil bits: 16 bits without stencil give 1600, 24
        // with 8 stencil bits 2408. A device with no format or one passes through without a
        // comparison.
        for (int z = 0; z + 1 < device.zFormatCount; ++z)
            EXPECT_LE(100 * device.zFormats[z].dwZBufferBitDepth + device.zFormats[z].dwStencilBitDepth,
                      100 * device.zFormats[z + 1].dwZBufferBitDepth + device.zFormats[z + 1].dwStencilBitDepth);
    }
    EXPECT_EQ(Shell.deviceIndex, GtyDefaultDevice(0));
}

TEST_F(Direct3D, WithoutMemoryChecksTheFiguresAreFixed) {
    Run("1024x768x32", "NOMEMORYCHECK");
    // 0x10000000 is 268435456; less the 32768 bytes held back, 268402688 remain free.
    EXPECT_EQ(Drivers[0].freeFrameMemory, 0x10000000u - 32768u);
    EXPECT_EQ(Drivers[0].freeZBufferMemory, 0x10000000u - 32768u);
    EXPECT_EQ(Drivers[0].sharedMemory, 1);
    // The command line is read after the enumeration, so its figures were
    // read with checks on; the set-up reads the free figures again.
    EXPECT_NE(Drivers[0].totalVideoMemory, 0u);
}

// Calls the enumeration directly, because in a full run the command line is read too late to
// affect it. It therefore starts and stops the platform itself and does not use the fixture.
TEST(Enumeration, WithoutMemoryChecksEveryFigureIsTheFixedBudget) {
    // The platform's settings come from the environment, so they are put there before
    // PlatformStart.
    setenv("ZIGGURAT_BACKEND", "headless", 1);
    setenv("ZIGGURAT_SCREEN", "1024x768x32", 1);
    ASSERT_TRUE(zg::PlatformStart());
    GtyResetState();
    Shell.flags = GANTRY_NO_MEMORY_CHECK;
    // Stands in for what the program would otherwise have found out about the desktop. The total
    // below is worked out from these three values.
    Shell.screenWidth = 1024;
    Shell.screenHeight = 768;
    Shell.desktopBpp = 32;
    ::testing::internal::CaptureStderr();
    int result = GtyGetDirectDrawConfig();
    ::testing::internal::GetCapturedStderr();
    // Stopped before the result is asserted, so that a failed assertion cannot leave the platform
    // running for the tests that follow.
    zg::PlatformStop();
    ASSERT_EQ(result, 1);
    for (int driver = 0; driver < DriverCount; ++driver) {
        EXPECT_EQ(Drivers[driver].freeFrameMemory, 0x10000000u - 32768u);
        EXPECT_EQ(Drivers[driver].freeZBufferMemory, 0x10000000u - 32768u);
        EXPECT_EQ(Drivers[driver].sharedMemory, 1);
    }
    // The total also includes the memory the desktop occupies: 32*768*1024/8 = 3145728 bytes,
    // which makes 268435456 + 3145728 = 271581184.
    EXPECT_EQ(Drivers[0].totalVideoMemory, 0x10000000u + 32u * 768u * 1024u / 8u);
}

TEST_F(Direct3D, MemoryFiguresComeFromTheDriver) {
    Run("1024x768x32");
    EXPECT_GT(Drivers[0].freeFrameMemory, 0u);
    // The total must exceed the desktop's own 3145728 bytes, as it covers the desktop and what is
    // free beside it.
    EXPECT_GT(Drivers[0].totalVideoMemory, 1024u * 768u * 4u);
}

TEST_F(Direct3D, AnEnumerationFailureEndsTheProgramBeforeTheApplication) {
    // Armed before Run, unlike the set-up failures, so that it meets the enumeration at the start
    // of the program.
    zg::FailCall("DirectDrawEnumerateExA");
    Run("1024x768x32");
    zg::ClearFailures();
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(Printed("Gantry *ERROR* : DirectDrawEnumerateEx() failed.\n"));
    EXPECT_TRUE(Printed("Gantry *ERROR* : GtyGetDirectDrawConfig() failed.\n"));
    EXPECT_TRUE(Printed("DirectDraw configuration does not match minimal requirements"));
    // Even SetupApplication is absent: the application is not called at all unless a usable
    // configuration was found.
    EXPECT_TRUE(App().calls.empty());
}

struct EnumerationFailure {
    const char* call;
    const char* line;
};

class EnumerationFailures : public Direct3D, public ::testing::WithParamInterface<EnumerationFailure> {};

TEST_P(EnumerationFailures, EndTheProgramWithTheirLine) {
    // With no set-up hook involved, the failure hits the first such call of the run, which belongs
    // to the enumeration. QueryInterface therefore gives a different line here than among the
    // set-up failures.
    zg::FailCall(GetParam().call);
    Run("1024x768x32");
    zg::ClearFailures();
    EXPECT_TRUE(Printed(GetParam().line)) << output;
    EXPECT_TRUE(Printed("Gantry *ERROR* : GtyGetDirectDrawConfig() failed.\n"));
    EXPECT_TRUE(App().calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, EnumerationFailures,
    ::testing::Values(EnumerationFailure{"IDirectDraw7::EnumDisplayModes", "Gantry *ERROR* : EnumDisplayModes() failed.\n"},
                      EnumerationFailure{"IDirectDraw7::QueryInterface",
                                         "Gantry *ERROR* : QueryInterface() failed (for IDirect3D7).\n"},
                      EnumerationFailure{"IDirect3D7::EnumDevices", "Gantry *ERROR* : EnumDevices() failed.\n"},
                      EnumerationFailure{"IDirect3D7::EnumZBufferFormats", "Gantry *ERROR* : No ZBuffer format was found\n"}));

TEST_F(Direct3D, AFailedMemoryQueryWarnsAndCountsAsNone) {
    zg::FailCall("IDirectDraw7::GetAvailableVidMem");
    Run("1024x768x32");
    zg::ClearFailures();
    EXPECT_TRUE(Printed("Gantry *WARNING* : GetAvailableVidMem() failed in GtyFreeVideoMemoryInfo()\n")) << output;
}

TEST_F(Direct3D, TheSecondaryDriverIsFullScreenOnly) {
    setenv("ZIGGURAT_SECONDARY", "1", 1);
    Run("1024x768x32", "SECONDARY");
    // Removed straight after the run and before the assertions, since the environment is shared
    // with the tests that follow and a failed ASSERT would skip a later clean-up.
    unsetenv("ZIGGURAT_SECONDARY");
    ASSERT_EQ(DriverCount, 2);
    EXPECT_EQ(Drivers[1].canRenderWindowed, 0);
    // SECONDARY on the command line does not add full screen, and a window
    // cannot be rendered on the secondary driver: the check before the first
    // set-up moves the program to the primary driver's default mode.
    EXPECT_EQ(Shell.fullScreen, 0);
    EXPECT_EQ(Shell.driverIndex, 0);
    // Mode and device are chosen afresh from the primary driver's tables, because indices into the
    // secondary driver's tables do not carry over.
    EXPECT_EQ(Shell.modeIndex, DefaultMode[0]);
    EXPECT_EQ(Shell.deviceIndex, GtyDefaultDevice(0));
}

}  // namespace
