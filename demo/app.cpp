// The maze demo's side of the shell's contract: the six callbacks, the demo's
// settings and the keys that switch them.
#include "demo/app.h"

#include <cstring>
#include <strings.h>

#include "demo/compare.h"
#include "demo/maze.h"
#include "demo/own_textures.h"
#include "demo/mouse.h"
#include "demo/navigation.h"
#include "demo/scene.h"
#include "demo/texture_set.h"
#include "overlay/lettra.h"
#include "shell/gantry.h"

// These globals are switches: OnUserMessage flips them as keys arrive, and other units read them
// through demo/app.h. SetupApplication prepares what outlives a view, such as the text windows and
// the mouse, and CloseApplication undoes it. InitView builds what belongs to one device, and
// FreeView drops it again while the settings keep their values. Between those two, RenderScene
// moves the viewer first and then hands over to RenderSceneAfterInput to draw.
int ShowBackground = 1;
int ShowTexturedWalls = 1;
int ShowGenerators = 1;
int ShowClearWalls = 1;
int ShowPath = 1;
int UseMouse = 1;
int OutsideView = 0;
int Paused = 0;
int ShowInfoWindow = 1;
int InfoWindowIndex = 0;
int UseRGBTextures = 0;

HICON ProgramIcon = nullptr;
// The last slot stays -1 while there is no comparison page.
int InfoWindows[3] = {0, 0, -1};

DWORD ViewWidth = 0;
DWORD ViewHeight = 0;

static const char* const kCaption = "ZIGGURAT DXT1 Texture Compression";
// Two tabs between "DXT1 " and "texture", as the help has always read.
static const char* const kHelpText =
    "This demo shows DXT1 texture compression. Each texture on the maze walls is a 1024x1024 MIPMapped DXT1 "
    "\t\ttexture. Use the keys to select the next direction, and the mouse to look around";

// Looks for the words RGBTEXTURES and COMPARE among the words of the command
// line.
static void ReadCommandLineWords(char* commandLine) {
    if (!commandLine) return;
    char* state = nullptr;
    // strtok_r writes terminators into the buffer, so the command line must be writable. Splitting
    // at hyphens as well as spaces lets "-compare" match COMPARE, in either case.
    for (char* word = strtok_r(commandLine, " -", &state); word;
         word = strtok_r(nullptr, " -", &state)) {
        if (strcasecmp(word, "RGBTEXTURES") == 0) {
            OutputDebugStringA("Using RGB textures\n");
            UseRGBTextures = 1;
        } else if (strcasecmp(word, "COMPARE") == 0) {
            OutputDebugStringA("Comparing DXT1 with the sources: D changes the view\n");
            CompareMode = 1;
        }
    }
}

void SetupApplication(HINSTANCE instance, HWND window, char* commandLine) {
    ProgramIcon = LoadIconA(instance, MAKEINTRESOURCEA(ZIGGURAT_ICON_ID));
    GantryConfigure(kCaption, nullptr, nullptr, ProgramIcon, GANTRY_ZBUFFER);

    char pausedMessage[] = "Please wait while loading textures...";
    GantryConfigure("_DefaultPausedMessage", nullptr, nullptr, nullptr, (DWORD_PTR)pausedMessage);

    // Must come before the windows are made, because CompareMode decides whether the third one
    // exists.
    ReadCommandLineWords(commandLine);
    OwnTexturesSetWindow(window);

    InfoWindows[0] = KovLettraCreateTextWindow(1.0f, 1.0f, 80, kCaption, "");
    KovLettraSetWindowFlags(InfoWindows[0], 2);  // title bar only
    InfoWindows[1] = KovLettraCreateTextWindow(1.0f, 1.0f, 80, kCaption, kHelpText);
    if (CompareMode) InfoWindows[2] = CompareCreateInfoWindow();

    if (!InitMouse(instance, window)) OutputDebugStringA("Failed to initialise mouse\n");
}

void CloseApplication() {
    ReleaseMouse();
    // Deletes the comparison page by its own handle, so it goes before all windows are deleted.
    CompareCloseApplication();
    KovLettraDeleteAllWindows();
}

static void Toggle(int* setting) { *setting = !*setting; }

// F1 and F2 step through the information windows: two, or three with the
// comparison view's page.
static void StepInfoWindow(int step) {
    // Keeps the index within 0..last. With last = 1, F1 at 0 gives -1 and wraps to 1, while F2 at
    // 1 gives 2 and wraps to 0.
    const int last = CompareMode ? 2 : 1;
    InfoWindowIndex += step;
    if (InfoWindowIndex < 0) InfoWindowIndex = last;
    if (InfoWindowIndex > last) InfoWindowIndex = 0;
}

LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)window;
    (void)lParam;
    // WM_KEYDOWN carries virtual-key codes, so the letter cases below match with or without Shift.
    if (message != WM_KEYDOWN) return 0;
    switch (wParam) {
    case VK_RETURN: Paused = 0; break;
    case VK_SPACE: Toggle(&Paused); break;
    case 'B': Toggle(&ShowBackground); break;
    case 'C': Toggle(&ShowClearWalls); break;
    case 'D': CompareStepView(); break;
    case 'E': Toggle(&OutsideView); break;
    case 'G': Toggle(&ShowGenerators); break;
    case 'M': Toggle(&UseMouse); break;
    case 'R': Toggle(&ShowPath); break;
    case 'T': Toggle(&ShowTexturedWalls); break;
    case VK_F1: StepInfoWindow(-1); break;
    case VK_F2: StepInfoWindow(+1); break;
    case VK_F3: Toggle(&ShowInfoWindow); break;
    default: break;
    }
    return 0;
}

// Everything that depends on the device, released again by FreeView.
static void ReleaseViewObjects() {
    // Frees only the comparison textures; the finished sources stay cached, so a later view can
    // use them without generating them again.
    CompareFreeView();
    ReleaseTextures();
    KovLettraReleaseTextures();
    ReleaseMaze();
    FreeSphere(&SphereVertices);
    SphereVertexCount = 0;
}

int InitView(IDirectDraw7* directDraw, IDirect3D7* direct3D, IDirect3DDevice7* device, DWORD width,
             DWORD height) {
    ViewWidth = width;
    ViewHeight = height;
    CreateSphere(10, 10, 10000.0f, &SphereVertices, &SphereVertexCount);
    BuildMaze(direct3D);
    // Missing text textures are only logged, but missing wall textures undo the whole view and
    // return 0.
    if (!KovLettraSetTextures(device, directDraw, width, height))
        OutputDebugStringA("Failed to initialise text textures\n");
    if (!LoadTextures(directDraw, device)) {
        OutputDebugStringA("Failed to load textures\n");
        ReleaseViewObjects();
        return 0;
    }
    // Gives textures to walls that BuildMaze has made, so it cannot run earlier.
    AssignWallTextures();
    CompareInitView(directDraw, device);
    SetupDeviceState(device);
    // The first frame after the set-up moves by no time.
    Navigation.RestartTimer = 1;
    return 1;
}

void FreeView() {
    OutputDebugStringA("Releasing textures...\n");
    ReleaseViewObjects();
}

int RenderScene(IDirect3DDevice7* device) {
    // UseMouse goes by address because a failed mouse read clears it.
    UpdateNavigationFrame(&UseMouse, Paused, OutsideView);
    return RenderSceneAfterInput(device);
}

int RenderSceneAfterInput(IDirect3DDevice7* device) {
    // Picks walls from the camera as just moved and readies their textures before DrawScene needs
    // them.
    CompareUpdateFrame();
    DrawScene(device);
    return 1;
}
