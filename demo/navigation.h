// Navigation and camera: the viewer rides on rails from cell centre to cell
// centre, picks the next direction at each centre (straight on, the side the
// player asked for with an arrow key, the first open side, or back in a dead
// end), turns its whole frame smoothly by 90 or 180 degrees, reaches the goal
// above the exit and starts again in front of the entrance. Looking around
// (keypad or mouse) is independent of travel.
//
// Arrow codes follow a numeric keypad: 8 up, 2 down, 4 left, 6 right,
// 0 straight on, -1 straight back.
#pragma once

#include <cstdint>

#include "demo/vecmath.h"
#include "platform/wintypes.h"

struct Candidate {
    int face;       // 0 -z, 1 +x, 2 +z, 3 -x, 4 +y, 5 -y
    int arrowCode;  // as the viewer sees that face
};

// ---- Navigation state --------------------------------------------------------
// One record of everything the navigation and the camera keep between frames;
// the member initialisers are the values at program start, which
// ResetNavigation restores.
struct NavigationState {
    Vec3 ViewerPosition{0.0f, 0.0f, -2000.0f};
    Vec3 ViewerDirection{0.0f, 0.0f, 1.0f};  // an axis direction whenever not turning
    Vec3 ViewerUp{0.0f, 1.0f, 0.0f};
    int CurrentCell[3] = {-1, -1, -1};
    float Yaw = 0.0f;    // degrees, look-around about the up vector
    float Pitch = 0.0f;  // degrees, look-around about the side vector, within +-89.9
    int RequestedTurn = 0;
    int Turning = 0;
    // Equal to the direction, so that an empty candidate list means straight on.
    Vec3 TargetDirection{0.0f, 0.0f, 1.0f};
    int NeedDirection = 0;
    int CandidatesValid = 0;
    Candidate Candidates[6] = {};
    int NumCandidates = 0;
    int GoalReached = 0;
    float GoalTimer = 0.0f;  // ms
    Vec3 LookAtPoint{0.0f, 0.0f, 0.0f};
    int RestartTimer = 0;

    // Camera of the current frame (set by the frame update).
    Vec3 CameraEye{0.0f, 0.0f, -2000.0f};
    Vec3 CameraUp{0.0f, 1.0f, 0.0f};
    Matrix4 ViewMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The frame's time step in ms after the cap, for the goal timer.
    float FrameDeltaMs = 0.0f;
};
extern NavigationState Navigation;

// ---- The pieces of the state machine -----------------------------------------
// Milliseconds since the previous call; 0 on the first call and on a restart.
float FrameTime(int restart);
// The direction of view after looking around by yaw and pitch (radians).
void LookDirection(const Vec3* direction, const Vec3* up, float yaw, float pitch, Vec3* out);
// 1 when the position has reached or passed the centre of cell (i, j, k) along
// the direction; the position is then snapped to the centre and overshoot holds
// how far beyond it the viewer was.
int CrossedCellCentre(int needDirection, int i, int j, int k, const Vec3* direction,
                      Vec3* position, float* overshoot);
// The ways out of cell (i, j, k) for a viewer travelling along the direction:
// the back face first, then the forward face if open, then the other open faces.
void OpenDirections(int i, int j, int k, const Vec3* direction, int* count, int faces[6]);
int ArrowCode(const Vec3* direction, const Vec3* up, int face);
void FindNewDirection(int requested, const Candidate* candidates, int count, Vec3* target);
// Advances the current turn by dt; 1 when it is complete.
int TurnStep(const Vec3* target, float dt, float speed, Vec3* direction, Vec3* up);
// Fills Candidates for CurrentCell.
void UpdateCandidates();
// Counts the time since the goal and restarts the approach after 5 s.
void UpdateGoal(float dt);

// ---- The frame update ----------------------------------------------------------
// Input, movement and camera of one frame from the given keyboard state (256
// bytes, bit 7 = down) and mouse motion. Paused freezes travel and turning;
// outsideView watches the viewer from a fixed point.
void UpdateViewer(const BYTE* keys, int dx, int dy, int paused, int outsideView);
// The same, reading the keyboard with GetKeyboardState and, while *useMouse is
// on, the mouse; a failed mouse read turns *useMouse off.
void UpdateNavigationFrame(int* useMouse, int paused, int outsideView);
// What the drawing sequence does for navigation at its fixed points: the
// candidates before the arrows, the goal timer after the goal message, and the
// end of the frame (clears RestartTimer).
void PrepareCandidates();
void RunGoalTimer();
void EndNavigationFrame();

// ---- Set-up for the program and for tests -------------------------------------
// The clock FrameTime reads; null members (or a null clock) use the platform's
// performance counter and timeGetTime.
struct FrameClock {
    BOOL (*queryFrequency)(LARGE_INTEGER* frequency);
    BOOL (*queryCounter)(LARGE_INTEGER* counter);
    DWORD (*milliseconds)();
};
void SetFrameClock(const FrameClock* clock);
// Puts every navigation, turn and timer value back to its program-start value.
void ResetNavigation();
