/*
 * Carries a viewer through a grid of cells frame by frame and builds the view matrix that follows
 * it. UpdateNavigationFrame gathers keys and mouse motion for UpdateViewer, which measures the
 * time step, finds the current cell, moves or turns the viewer and then places the camera.
 * Entering a new cell sets NeedDirection and drops the old candidates; PrepareCandidates has to
 * refill them before the cell's centre is reached, where the next direction is chosen. Navigation,
 * turn and timer hold what lasts between frames, so there is one viewer and no locking.
 * RunGoalTimer and EndNavigationFrame belong after UpdateViewer, whose time step and restart flag
 * they use.
 */
#include "demo/navigation.h"

#include <cmath>

#include "demo/maze.h"
#include "demo/mouse.h"
#include "platform/win32.h"

NavigationState Navigation;

namespace {

// The record, by a short name for this unit's many uses.
NavigationState& nav = Navigation;

constexpr float kBaseSpeed = 0.05f;       // world units (and degrees) per ms
// At the base speed this is 20 units and at the fastest approach speed of 0.45 it is 180, so one
// frame stays below the 200 units of a cell.
constexpr float kMaxFrameMs = 400.0f;     // a stalled frame moves at most this much time
constexpr float kGoalWaitMs = 5000.0f;
// At 90 degrees the line of sight would lie along the up vector, leaving a look-at matrix without
// a sideways axis.
constexpr float kPitchLimit = 89.9f;
constexpr float kDegreesToRadians = 3.14159f * 0.0055555557f;

// State of the turn in progress.
struct TurnState {
    int newTurn = 1;
    int axis = -1;  // 0 x, 1 y, 2 z
    float limit = 90.0f;
    float sign = 1.0f;
    float angle = 0.0f;  // degrees turned so far
    // Each step rotates these start vectors by the whole angle so far, so rounding errors do not
    // pile up over the frames.
    Vec3 startDirection{};
    Vec3 startUp{};
};
TurnState turn;

// State of the frame timer.
struct TimerState {
    int firstCall = 1;
    uint64_t frequency = 0;
    uint64_t previous = 0;
};
TimerState timer;
FrameClock frameClock{nullptr, nullptr, nullptr};

// Each clock member falls back separately. A clock that replaces this one needs its own
// queryCounter too, or the ticks of one source are divided by the rate of another.
BOOL QueryFrequency(LARGE_INTEGER* frequency) {
    return frameClock.queryFrequency ? frameClock.queryFrequency(frequency) : QueryPerformanceFrequency(frequency);
}
BOOL QueryCounter(LARGE_INTEGER* counter) {
    return frameClock.queryCounter ? frameClock.queryCounter(counter) : QueryPerformanceCounter(counter);
}
DWORD Milliseconds() { return frameClock.milliseconds ? frameClock.milliseconds() : timeGetTime(); }

bool KeyDown(const BYTE* keys, int virtualKey) { return (keys[virtualKey] & 0x80) != 0; }

bool SameVector(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

Vec3 Negated(const Vec3& v) { return Vec3{-v.x, -v.y, -v.z}; }

// The unit vector of a face, (0, 0, 0) for anything else.
Vec3 FaceVector(int face) {
    switch (face) {
        case 0: return Vec3{0.0f, 0.0f, -1.0f};
        case 1: return Vec3{1.0f, 0.0f, 0.0f};
        case 2: return Vec3{0.0f, 0.0f, 1.0f};
        case 3: return Vec3{-1.0f, 0.0f, 0.0f};
        case 4: return Vec3{0.0f, 1.0f, 0.0f};
        case 5: return Vec3{0.0f, -1.0f, 0.0f};
        default: return Vec3{0.0f, 0.0f, 0.0f};
    }
}

float Component(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Rounds to the nearest integer, halves away from zero.
float RoundAway(float c) { return c < 0.0f ? std::ceil(c - 0.5f) : std::floor(c + 0.5f); }

// The rotation of a turn: the angle (degrees) on the turn's axis.
Matrix4 TurnRotation(int axis, float degrees) {
    Matrix4 m;
    MatrixIdentity(&m);
    const float radians = degrees * kDegreesToRadians;
    if (axis == 0) MatrixRotateXYZ(&m, radians, 0.0f, 0.0f);
    if (axis == 1) MatrixRotateXYZ(&m, 0.0f, radians, 0.0f);
    if (axis == 2) MatrixRotateXYZ(&m, 0.0f, 0.0f, radians);
    return m;
}

// Fixes axis, extent and sense while the vectors are still exact. From (0, 0, 1) to (1, 0, 0) only
// y is zero in both, so the axis is 1 and the limit 90; a reversal along z matches x and then y,
// and ends with y.
void StartTurn(const Vec3* target, const Vec3* direction, const Vec3* up) {
    turn.startDirection = *direction;
    turn.startUp = *up;
    turn.limit = SameVector(*target, Negated(*direction)) ? 180.0f : 90.0f;
    // The axis both directions are perpendicular to; a reversal has two such
    // axes and takes the later one.
    if (target->x == 0.0f && direction->x == 0.0f) turn.axis = 0;
    if (target->y == 0.0f && direction->y == 0.0f) turn.axis = 1;
    if (target->z == 0.0f && direction->z == 0.0f) turn.axis = 2;
    // Which way round: try the full turn and see whether it lands on the target.
    const Matrix4 full = TurnRotation(turn.axis, turn.limit);
    Vec3 turned;
    TransformPoints(&full, 1, &turn.startDirection, &turned);
    // Truncation clears leftovers such as 0.000001 from the shortened pi, so that the exact
    // comparison can succeed.
    turned = Vec3{std::trunc(turned.x), std::trunc(turned.y), std::trunc(turned.z)};
    turn.sign = SameVector(turned, *target) ? 1.0f : -1.0f;
    turn.angle = 0.0f;
    turn.newTurn = 0;
}

// The cell of a position: x and y truncate, z rounds down (negative in front
// of the maze).
void CellOf(const Vec3& position, int cell[3]) {
    // Cells are 200 units wide and start at -500: x = 0 gives 2.5 and so cell 2, z = -2000 gives
    // -7.5 and so cell -8.
    cell[0] = static_cast<int>((position.x + 500.0f) * 0.005f);
    cell[1] = static_cast<int>((position.y + 500.0f) * 0.005f);
    cell[2] = static_cast<int>(std::floor((position.z + 500.0f) * 0.005f));
}

bool InsideMaze(int i, int j, int k) {
    return i >= 0 && i <= 4 && j >= 0 && j <= 4 && k >= 0 && k <= 4;
}

// The indices must already be within 0 to 4, as nothing is checked here. A face without a wall
// record counts as closed.
bool WallIsPassage(int i, int j, int k, int face) {
    const WallRecord* wall = Cells[25 * i + 5 * j + k].faces[face];
    return wall != nullptr && wall->isPassage == 1;
}

// Degrees to add this frame. A key adds 1 degree per frame whatever the frame time; a mouse motion
// of 30 with scale -0.1 adds -3.
float LookAngle(const BYTE* keys, int delta, int negativeKey, int positiveKey, float mouseScale) {
    if (delta != 0) return mouseScale * static_cast<float>(delta);
    if (KeyDown(keys, negativeKey)) return -1.0f;
    if (KeyDown(keys, positiveKey)) return 1.0f;
    return 0.0f;
}

void LookAround(const BYTE* keys, int dx, int dy) {
    // Keypad 6 turns right (yaw falls) and wins over keypad 4; the mouse wins
    // over both.
    nav.Yaw += LookAngle(keys, dx, VK_NUMPAD6, VK_NUMPAD4, -0.1f);
    if (nav.Yaw > 179.0f) nav.Yaw -= 360.0f;
    if (nav.Yaw < -180.0f) nav.Yaw += 360.0f;
    // Keypad 8 tilts up (pitch falls) and wins over keypad 2.
    nav.Pitch += LookAngle(keys, dy, VK_NUMPAD8, VK_NUMPAD2, 0.1f);
    if (nav.Pitch > kPitchLimit) nav.Pitch = kPitchLimit;
    if (nav.Pitch < -kPitchLimit) nav.Pitch = -kPitchLimit;
}

// The request outlives the key press: it stays until a turn completes, so a key tapped well before
// a junction still counts there. With several arrows down the last test wins.
void ReadArrowKeys(const BYTE* keys) {
    if (KeyDown(keys, VK_UP)) nav.RequestedTurn = 8;
    if (KeyDown(keys, VK_DOWN)) nav.RequestedTurn = 2;
    if (KeyDown(keys, VK_LEFT)) nav.RequestedTurn = 4;
    if (KeyDown(keys, VK_RIGHT)) nav.RequestedTurn = 6;
}

// Puts the viewer 20 units past the centre of cell (2, 4, 3), heading for +z. The cell is stored
// with the position, so UpdateViewer sees no cell change and asks for no direction until the next
// cell.
void JumpToExit() {
    nav.ViewerPosition = Vec3{0.0f, 400.0f, 220.0f};
    nav.ViewerUp = Vec3{0.0f, 1.0f, 0.0f};
    nav.ViewerDirection = Vec3{0.0f, 0.0f, 1.0f};
    nav.NeedDirection = 0;
    nav.CurrentCell[0] = 2;
    nav.CurrentCell[1] = 4;
    nav.CurrentCell[2] = 3;
    nav.RestartTimer = 1;
}

// Advances either the turn or the position in one frame, not both. The candidates must already
// belong to cell (i, j, k) when its centre is crossed, as their validity is not tested here.
void Travel(float dt, float speed, int i, int j, int k) {
    if (nav.Turning) {
        if (TurnStep(&nav.TargetDirection, dt, speed, &nav.ViewerDirection, &nav.ViewerUp)) {
            // The rotated vectors are only nearly axis-aligned. Both are made exact again because
            // the centre test, OpenDirections and ArrowCode compare them exactly.
            nav.ViewerDirection = nav.TargetDirection;
            nav.ViewerUp = Vec3{RoundAway(nav.ViewerUp.x), RoundAway(nav.ViewerUp.y), RoundAway(nav.ViewerUp.z)};
            nav.Turning = 0;
            nav.RequestedTurn = 0;
        }
        return;
    }
    nav.ViewerPosition.x += nav.ViewerDirection.x * dt * speed;
    nav.ViewerPosition.y += nav.ViewerDirection.y * dt * speed;
    nav.ViewerPosition.z += nav.ViewerDirection.z * dt * speed;
    float overshoot = 0.0f;
    if (!CrossedCellCentre(nav.NeedDirection, i, j, k, &nav.ViewerDirection, &nav.ViewerPosition, &overshoot))
        return;
    FindNewDirection(nav.RequestedTurn, nav.Candidates, nav.NumCandidates, &nav.TargetDirection);
    if (SameVector(nav.TargetDirection, nav.ViewerDirection)) {
        nav.ViewerPosition.x += nav.TargetDirection.x * overshoot;
        nav.ViewerPosition.y += nav.TargetDirection.y * overshoot;
        nav.ViewerPosition.z += nav.TargetDirection.z * overshoot;
    } else {
        nav.Turning = 1;  // the overshoot is dropped: the turn happens on the centre
    }
    // One decision per cell: otherwise the centre test would succeed again on the next frame and
    // snap the viewer back.
    nav.NeedDirection = 0;
}

void PlaceCamera(int outsideView) {
    if (outsideView) {
        nav.CameraEye = Vec3{2000.0f, 1000.0f, -1000.0f};
        nav.LookAtPoint = nav.ViewerPosition;
        nav.CameraUp = Vec3{0.0f, 1.0f, 0.0f};
    } else {
        nav.CameraEye = Vec3{nav.ViewerPosition.x + 10.0f * nav.ViewerUp.x,
                             nav.ViewerPosition.y + 10.0f * nav.ViewerUp.y,
                             nav.ViewerPosition.z + 10.0f * nav.ViewerUp.z};
        Vec3 look;
        LookDirection(&nav.ViewerDirection, &nav.ViewerUp, nav.Yaw * kDegreesToRadians,
                      nav.Pitch * kDegreesToRadians, &look);
        nav.LookAtPoint = Vec3{nav.CameraEye.x + look.x, nav.CameraEye.y + look.y, nav.CameraEye.z + look.z};
        nav.CameraUp = nav.ViewerUp;
    }
    MatrixLookAt(&nav.ViewMatrix, &nav.CameraEye, &nav.LookAtPoint, &nav.CameraUp, 0.0f);
}

}  // namespace

float FrameTime(int restart) {
    // A restart reads the clock but reports no elapsed time, so a jump or a pause does not turn
    // into movement.
    if (timer.firstCall || restart) {
        LARGE_INTEGER frequency{};
        if (!QueryFrequency(&frequency)) frequency.QuadPart = 0;
        timer.frequency = static_cast<uint64_t>(frequency.QuadPart);
        if (timer.frequency == 0) {
            OutputDebugStringA(
                "High resolution performance counter not supported.\nUsing timeGetTime() instead.");
            timer.previous = Milliseconds();
        } else {
            LARGE_INTEGER now{};
            QueryCounter(&now);
            timer.previous = static_cast<uint64_t>(now.QuadPart);
        }
        timer.firstCall = 0;
        return 0.0f;
    }
    if (timer.frequency != 0) {
        LARGE_INTEGER now{};
        QueryCounter(&now);
        // The low 32 bits wrap every few minutes at 10 MHz; their unsigned
        // difference stays right across a wrap.
        uint32_t ticks = static_cast<uint32_t>(now.QuadPart) - static_cast<uint32_t>(timer.previous);
        // Keeps the step above 0 when two calls meet the same count. At 10 MHz, 166667 ticks give
        // about 16.67 ms.
        if (ticks == 0) ticks = 1;
        timer.previous = static_cast<uint64_t>(now.QuadPart);
        // 64-bit product: ticks * 1000 would overflow 32 bits after 429 ms.
        const uint32_t frequency = static_cast<uint32_t>(timer.frequency);
        if (frequency == 0) return 0.0f;
        return static_cast<float>(static_cast<double>(static_cast<uint64_t>(ticks) * 1000u) /
                                  static_cast<double>(frequency));
    }
    const DWORD now = Milliseconds();
    const int64_t elapsed = static_cast<int64_t>(now) - static_cast<int64_t>(timer.previous);
    timer.previous = now;
    return static_cast<float>(elapsed);
}

void LookDirection(const Vec3* direction, const Vec3* up, float yaw, float pitch, Vec3* out) {
    Matrix4 aroundUp, aroundSide, both;
    MatrixAxisRotation(&aroundUp, up, yaw);
    Vec3 side;
    VecCross(&side, direction, up);
    MatrixAxisRotation(&aroundSide, &side, pitch);
    MatrixMultiply(&both, &aroundSide, &aroundUp);
    TransformPoints(&both, 1, direction, out);
}

// Needs a direction component of exactly 1 or -1 and snaps only that coordinate. For k = 0 the
// centre is -400, so a viewer heading +z at -398 is put back to -400 with overshoot 2. Without a
// crossing, position and overshoot keep their values.
int CrossedCellCentre(int needDirection, int i, int j, int k, const Vec3* direction,
                      Vec3* position, float* overshoot) {
    if (k < 0 || j > 4 || needDirection == 0) return 0;
    struct Test {
        int axis;
        float sense;
        int index;
    };
    const Test tests[6] = {{2, 1.0f, k}, {2, -1.0f, k}, {1, 1.0f, j},
                           {1, -1.0f, j}, {0, 1.0f, i}, {0, -1.0f, i}};
    float* coordinates[3] = {&position->x, &position->y, &position->z};
    for (const Test& test : tests) {
        if (Component(*direction, test.axis) != test.sense) continue;
        const float centre = static_cast<float>((test.index - 2) * 200);
        float& coordinate = *coordinates[test.axis];
        // Forwards the centre counts once reached; backwards once passed.
        const bool crossed = test.sense > 0.0f ? centre <= coordinate : centre > coordinate;
        if (!crossed) continue;
        *overshoot = std::fabs(centre - coordinate);
        coordinate = centre;
        return 1;
    }
    return 0;
}

// Six entries suffice, since the back face, the forward face and the four sides are each added at
// most once. Outside the grid the count is 0, which also keeps the wall lookup in bounds.
void OpenDirections(int i, int j, int k, const Vec3* direction, int* count, int faces[6]) {
    *count = 0;
    if (k < 0 || !InsideMaze(i, j, k)) return;
    // Back and forward face for each travel direction.
    struct Ends {
        Vec3 direction;
        int back, forward;
    };
    static const Ends kEnds[6] = {
        {{1, 0, 0}, 3, 1}, {{-1, 0, 0}, 1, 3}, {{0, 1, 0}, 5, 4},
        {{0, -1, 0}, 4, 5}, {{0, 0, 1}, 0, 2}, {{0, 0, -1}, 2, 0},
    };
    int back = -1, forward = -1;
    for (const Ends& ends : kEnds)
        if (SameVector(ends.direction, *direction)) {
            back = ends.back;
            forward = ends.forward;
        }
    // Added without a look at the wall, so a dead end still has a way out. FindNewDirection relies
    // on it coming first.
    if (back >= 0) faces[(*count)++] = back;
    if (forward >= 0 && WallIsPassage(i, j, k, forward)) faces[(*count)++] = forward;
    for (int face = 0; face < 6; ++face)
        if (face != back && face != forward && WallIsPassage(i, j, k, face)) faces[(*count)++] = face;
}

// Matches the face against the viewer's own axes, which must be exact. With direction (0, 0, 1)
// and up (0, 1, 0) the side is (1, 0, 0), so face 1 gives 6 and face 3 gives 4.
int ArrowCode(const Vec3* direction, const Vec3* up, int face) {
    const Vec3 v = FaceVector(face);
    Vec3 side;
    VecCross(&side, up, direction);
    if (SameVector(v, *direction)) return 0;
    if (SameVector(v, Negated(*direction))) return -1;
    if (SameVector(v, side)) return 6;
    if (SameVector(v, Negated(side))) return 4;
    if (SameVector(v, *up)) return 8;
    if (SameVector(v, Negated(*up))) return 2;
    return 0;
}

// The request matters only with three or more candidates. No request is 0, which matches an open
// forward face; if that is closed, candidates[1], the first open side, stands.
void FindNewDirection(int requested, const Candidate* candidates, int count, Vec3* target) {
    int face;
    if (count <= 0) {
        OutputDebugStringA("FindNewDirection : ERROR!!!\n");
        return;
    } else if (count == 1) {
        face = candidates[0].face;  // dead end: back
    } else if (count == 2) {
        face = candidates[1].face;  // the only way on
    } else {
        face = candidates[1].face;
        for (int n = 0; n < count; ++n)
            if (candidates[n].arrowCode == requested) face = candidates[n].face;
    }
    if (face < 0 || face > 5) return;
    *target = FaceVector(face);
}

int TurnStep(const Vec3* target, float dt, float speed, Vec3* direction, Vec3* up) {
    if (turn.newTurn) StartTurn(target, direction, up);
    bool done = false;
    turn.angle += turn.sign * dt * speed;
    if (turn.sign > 0.0f && turn.angle > turn.limit) {
        turn.angle = turn.limit;
        done = true;
    } else if (turn.sign < 0.0f && turn.angle < -turn.limit) {
        turn.angle = -turn.limit;
        done = true;
    }
    const Matrix4 m = TurnRotation(turn.axis, turn.angle);
    TransformPoints(&m, 1, &turn.startDirection, direction);
    TransformPoints(&m, 1, &turn.startUp, up);
    if (!done) return 0;
    turn.newTurn = 1;
    return 1;
}

void UpdateCandidates() {
    nav.NumCandidates = 0;
    int faces[6];
    int count = 0;
    OpenDirections(nav.CurrentCell[0], nav.CurrentCell[1], nav.CurrentCell[2], &nav.ViewerDirection, &count, faces);
    for (int n = 0; n < count; ++n) {
        nav.Candidates[nav.NumCandidates].face = faces[n];
        nav.Candidates[nav.NumCandidates].arrowCode = ArrowCode(&nav.ViewerDirection, &nav.ViewerUp, faces[n]);
        ++nav.NumCandidates;
    }
    nav.CandidatesValid = 1;
}

// CurrentCell is left alone on purpose of the next UpdateViewer: it then notices the changed cell
// and, with GoalReached back at 0, sets NeedDirection for the new run.
void UpdateGoal(float dt) {
    nav.GoalTimer += dt;
    if (nav.GoalTimer <= kGoalWaitMs) return;
    nav.ViewerUp = Vec3{0.0f, 1.0f, 0.0f};
    nav.ViewerPosition = Vec3{0.0f, 0.0f, -2000.0f};
    nav.LookAtPoint = Vec3{0.0f, 0.0f, 0.0f};
    nav.ViewerDirection = Vec3{0.0f, 0.0f, 1.0f};
    nav.GoalReached = 0;
    nav.GoalTimer = 0.0f;
}

// Restart requests come before FrameTime so that they act in this frame, and the camera comes
// after the move so that it shows the new position.
void UpdateViewer(const BYTE* keys, int dx, int dy, int paused, int outsideView) {
    float speed = kBaseSpeed;
    if (KeyDown(keys, VK_MENU)) nav.RestartTimer = 1;
    if (KeyDown(keys, VK_END) && KeyDown(keys, VK_HOME) && !nav.GoalReached && !nav.Turning) JumpToExit();
    LookAround(keys, dx, dy);
    ReadArrowKeys(keys);

    float dt = FrameTime(nav.RestartTimer);
    if (dt > kMaxFrameMs) dt = kMaxFrameMs;
    nav.FrameDeltaMs = dt;

    int cell[3];
    CellOf(nav.ViewerPosition, cell);
    const int i = cell[0], j = cell[1], k = cell[2];
    // At base speed a frame covers at most 20 units and the centre lies 100 from the cell's edge,
    // which leaves time to fill the candidates after this update.
    if (i != nav.CurrentCell[0] || j != nav.CurrentCell[1] || k != nav.CurrentCell[2]) {
        if (!nav.GoalReached) nav.NeedDirection = 1;
        nav.CandidatesValid = 0;
        nav.CurrentCell[0] = i;
        nav.CurrentCell[1] = j;
        nav.CurrentCell[2] = k;
    }
    // In front of the maze the approach slows from 0.45 to 0.1 units per ms.
    if (k < 0) speed = static_cast<float>(-k) * 0.5f * 0.1f + 0.05f;
    // This cell lies one layer above the grid. GoalReached stays set in later cells too, until
    // UpdateGoal clears it.
    if (i == 2 && j == 5 && k == 4) {
        nav.GoalReached = 1;
        nav.NeedDirection = 0;
    }
    if (!paused) Travel(dt, speed, i, j, k);
    PlaceCamera(outsideView);
}

// useMouse must not be null. After a failed read the frame goes on with the keyboard alone, and
// the mouse stays off until the caller turns it on again.
void UpdateNavigationFrame(int* useMouse, int paused, int outsideView) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    int dx = 0, dy = 0;
    if (*useMouse) {
        int buttons = 0;
        if (!ReadMouse(&dx, &dy, &buttons)) {
            OutputDebugStringA("Failed to read mouse input\n");
            *useMouse = 0;
            dx = dy = 0;
        }
    }
    UpdateViewer(keys, dx, dy, paused, outsideView);
}

void PrepareCandidates() {
    if (nav.NeedDirection && !nav.CandidatesValid) UpdateCandidates();
}

void RunGoalTimer() {
    if (nav.GoalReached) UpdateGoal(nav.FrameDeltaMs);
}

// While the flag is set FrameTime returns 0, so without this call the viewer would stand still.
void EndNavigationFrame() { nav.RestartTimer = 0; }

// The struct is copied, so the caller need not keep it. The timer still holds the old clock's
// frequency and count, so a restart or ResetNavigation has to come before the next measured step.
void SetFrameClock(const FrameClock* newClock) {
    frameClock = newClock ? *newClock : FrameClock{nullptr, nullptr, nullptr};
}

// The clock chosen with SetFrameClock is kept.
void ResetNavigation() {
    Navigation = NavigationState{};
    turn = TurnState{};
    timer = TimerState{};
}
