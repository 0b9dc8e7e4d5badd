/*
 * Checks the code that flies a viewer through a maze of 5 by 5 by 5 cells: frame timer, looking
 * around, time step, the rules for choosing a way, whole runs of frames and the camera. The shared
 * state is the global Navigation and the clock values in navtest, which tests set directly before
 * they call a function or run frames. The rule tests call one function with made-up input. The run
 * tests follow the chain of entering a cell, listing its candidates, crossing its centre, choosing
 * a direction and turning. The first frame after a start measures no time, so many tests spend one
 * frame before they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/demo/navigation_fixture.h"

namespace {

using navtest::FaceVector;
using navtest::NavigationTest;
using navtest::Same;

// Cells are 200 units wide and cell 2 is centred on 0, so index 0 gives -400 and index 3 gives
// 200. Indices outside 0 to 4 work too: -8 gives -2000, where the approach starts.
float CellCentre(int index) { return static_cast<float>((index - 2) * 200); }

// ---- Frame timer ------------------------------------------------------------

TEST_F(NavigationTest, FrameTimeStartsAtZeroAndCountsCounterTicks) {
    // The first call has no earlier reading to compare with, so it returns 0 and only stores the
    // counter for the next call.
    EXPECT_EQ(FrameTime(0), 0.0f);
    navtest::counter += 160000;  // 16 ms at 10 MHz
    EXPECT_FLOAT_EQ(FrameTime(0), 16.0f);
    navtest::counter += 5000000;  // half a second: more than 32 bits of ticks * 1000
    EXPECT_FLOAT_EQ(FrameTime(0), 500.0f);
    EXPECT_FLOAT_EQ(FrameTime(0), 0.0001f);  // no tick: counts as one
    navtest::counter += 250000;
    EXPECT_EQ(FrameTime(1), 0.0f);  // a restart measures nothing
    navtest::counter += 330000;
    EXPECT_FLOAT_EQ(FrameTime(0), 33.0f);
}

TEST_F(NavigationTest, FrameTimeSurvivesTheLowWordWrapping) {
    // The counter starts 50000 ticks below the top of its low 32 bits. Adding 200000 carries into
    // the high word, and a difference taken from the low words without the carry would be wrong.
    // At 10 MHz the step is 20 ms.
    navtest::counter = 0xFFFFFFFFll - 50000;
    // The restart makes the value just set the base of the next measurement; its own result does
    // not matter here.
    FrameTime(1);
    navtest::counter += 200000;
    EXPECT_FLOAT_EQ(FrameTime(0), 20.0f);
}

TEST_F(NavigationTest, FrameTimeFallsBackToMillisecondsWithoutACounter) {
    // A frequency of 0 stands for a machine without a counter. The timer then takes differences of
    // the millisecond clock, again with 0 for the first call.
    navtest::frequency = 0;
    EXPECT_EQ(FrameTime(0), 0.0f);
    navtest::milliseconds += 40;
    navtest::counter += 999999;  // ignored
    EXPECT_EQ(FrameTime(0), 40.0f);
    navtest::milliseconds += 7;
    EXPECT_EQ(FrameTime(0), 7.0f);
}

// ---- Looking around -----------------------------------------------------------

struct LookCase {
    const char* name;
    // The pitch test uses the same struct, so startYaw and expectedYaw then hold pitch angles and
    // dx holds the vertical mouse movement.
    float startYaw;
    std::vector<int> keys;
    int dx;
    float expectedYaw;
};

TEST_F(NavigationTest, YawFollowsKeypadAndMouseAndWraps) {
    // A held keypad key turns by 1 degree per call and the mouse by 0.1 degree per count, to the
    // right for positive counts: 30 counts give -3. A result beyond 180 degrees is brought back by
    // a full turn, so 179.5 + 1 = 180.5 becomes -179.5.
    const LookCase cases[] = {
        {"keypad 4 turns left", 0.0f, {VK_NUMPAD4}, 0, 1.0f},
        {"keypad 6 turns right", 0.0f, {VK_NUMPAD6}, 0, -1.0f},
        {"keypad 6 wins over 4", 0.0f, {VK_NUMPAD4, VK_NUMPAD6}, 0, -1.0f},
        {"mouse wins over keypad", 0.0f, {VK_NUMPAD4}, 30, -3.0f},
        {"mouse alone", 0.0f, {}, -20, 2.0f},
        {"nothing", 12.5f, {}, 0, 12.5f},
        {"179.5 stays", 178.5f, {VK_NUMPAD4}, 0, 179.5f},
        {"180.5 wraps", 179.5f, {VK_NUMPAD4}, 0, -179.5f},
        {"-180.5 wraps", -179.5f, {VK_NUMPAD6}, 0, 179.5f},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The angle carries over from one call to the next, so each case has to set its own start
        // value.
        Navigation.Yaw = c.startYaw;
        std::array<BYTE, 256> keys{};
        // The high bit of a key's byte marks it as held down, as in the Windows keyboard state.
        for (int key : c.keys) keys[key] = 0x80;
        UpdateViewer(keys.data(), c.dx, 0, 1, 0);
        EXPECT_NEAR(Navigation.Yaw, c.expectedYaw, 1e-4f);
    }
}

TEST_F(NavigationTest, PitchFollowsKeypadAndMouseAndIsClamped) {
    // Pitch does not wrap but stops at 89.9 degrees either way, just short of straight up or down.
    // 100000 counts would be 10000 degrees and end at 89.9, and so does 89.9 + 1 from the keypad.
    const LookCase cases[] = {
        {"keypad 8 looks up", 0.0f, {VK_NUMPAD8}, 0, -1.0f},
        {"keypad 2 looks down", 0.0f, {VK_NUMPAD2}, 0, 1.0f},
        {"keypad 8 wins over 2", 0.0f, {VK_NUMPAD2, VK_NUMPAD8}, 0, -1.0f},
        {"mouse wins over keypad", 0.0f, {VK_NUMPAD8}, 25, 2.5f},
        {"far down is clamped", 0.0f, {}, 100000, 89.9f},
        {"far up is clamped", 0.0f, {}, -100000, -89.9f},
        {"keypad at the limit", 89.9f, {VK_NUMPAD2}, 0, 89.9f},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        Navigation.Pitch = c.startYaw;
        std::array<BYTE, 256> keys{};
        for (int key : c.keys) keys[key] = 0x80;
        UpdateViewer(keys.data(), 0, c.dx, 1, 0);
        EXPECT_NEAR(Navigation.Pitch, c.expectedYaw, 1e-4f);
    }
}

// The requested turn is stored as the keypad digit that points the same way: 8 up, 2 down, 4 left,
// 6 right. Each held key overwrites the one read before it, so right beats up however the case
// lists them.
TEST_F(NavigationTest, ArrowKeysAreReadUpDownLeftRightLastWins) {
    const struct {
        std::vector<int> keys;
        int expected;
    } cases[] = {
        {{VK_UP}, 8}, {{VK_DOWN}, 2}, {{VK_LEFT}, 4}, {{VK_RIGHT}, 6},
        {{VK_UP, VK_DOWN}, 2}, {{VK_RIGHT, VK_UP}, 6}, {{VK_LEFT, VK_DOWN}, 4},
    };
    for (const auto& c : cases) {
        // Cleared for each case, because a request outlives the call and a key that was not read
        // could otherwise pass on the previous value.
        Navigation.RequestedTurn = 0;
        std::array<BYTE, 256> keys{};
        for (int key : c.keys) keys[key] = 0x80;
        UpdateViewer(keys.data(), 0, 0, 1, 0);
        EXPECT_EQ(Navigation.RequestedTurn, c.expected);
    }
    // Without a key the request stays.
    Frame(16.0f);
    // The 4 comes from the last case in the table, where left was read after down.
    EXPECT_EQ(Navigation.RequestedTurn, 4);
}

TEST_F(NavigationTest, LookDirectionTurnsLeftForPositiveYawAndDownForPositivePitch) {
    const Vec3 direction{0, 0, 1}, up{0, 1, 0};
    Vec3 look;
    // LookDirection takes radians, while Navigation.Yaw and Navigation.Pitch are in degrees. A yaw
    // of a quarter turn to the left takes +z to -x.
    LookDirection(&direction, &up, 1.5707964f, 0.0f, &look);
    EXPECT_NEAR(look.x, -1.0f, 1e-6f);
    EXPECT_NEAR(look.z, 0.0f, 1e-6f);
    LookDirection(&direction, &up, 0.0f, 0.5f, &look);
    EXPECT_LT(look.y, 0.0f);
    EXPECT_NEAR(look.y, -std::sin(0.5f), 1e-6f);
}

// ---- Time step ----------------------------------------------------------------

TEST_F(NavigationTest, FirstFrameMovesByNoTimeAndLongFramesAreCapped) {
    // The 250 ms are dropped, because the first frame only starts the timer; the viewer stays at
    // its start position.
    Frame(250.0f);
    EXPECT_EQ(Navigation.FrameDeltaMs, 0.0f);
    EXPECT_TRUE(Same(Navigation.ViewerPosition, Vec3{0, 0, -2000}));
    // A full second is cut to 400 ms, so a long stall cannot carry the viewer far in one step: 400
    // * 0.45 = 180 units, from -2000 to -1820.
    Frame(1000.0f);
    EXPECT_EQ(Navigation.FrameDeltaMs, 400.0f);
    // At z = -2000 the approach runs at 0.45 units per ms.
    EXPECT_NEAR(Navigation.ViewerPosition.z, -2000.0f + 400.0f * 0.45f, 1e-3f);
}

TEST_F(NavigationTest, AltRestartsTheTimerForOneFrame) {
    // The first of these two frames starts the timer and the second one moves, so z differs from
    // the start value when it is saved.
    Frame(16.0f);
    Frame(16.0f);
    const float z = Navigation.ViewerPosition.z;
    Frame(100.0f, {VK_MENU});
    EXPECT_EQ(Navigation.FrameDeltaMs, 0.0f);
    EXPECT_EQ(Navigation.ViewerPosition.z, z);
    EXPECT_EQ(Navigation.RestartTimer, 0);  // cleared at the end of the frame
    // The 100 ms of the Alt frame are not made up for later: this frame measures its own 20 ms
    // only.
    Frame(20.0f);
    EXPECT_FLOAT_EQ(Navigation.FrameDeltaMs, 20.0f);
}

TEST_F(NavigationTest, ApproachSlowsDownTowardsTheEntrance) {
    // Uses up the frame that measures no time, so that each 10 ms frame in the loop really moves
    // the viewer.
    Frame(0.0f);
    const struct {
        float z;
        float speed;
    } cases[] = {{-2000, 0.45f}, {-1500, 0.3f}, {-1000, 0.2f}, {-600, 0.1f}, {-450, 0.05f}};
    for (const auto& c : cases) {
        // The speed depends on where the frame begins. Setting z by hand tests one speed zone per
        // case without flying there: 10 ms cover 4.5 units from -2000 but only 0.5 from -450.
        Navigation.ViewerPosition = Vec3{0, 0, c.z};
        Frame(10.0f);
        EXPECT_NEAR(Navigation.ViewerPosition.z - c.z, 10.0f * c.speed, 1e-3f) << "from z " << c.z;
    }
}

TEST_F(NavigationTest, PausedFreezesTravelButNotLooking) {
    Frame(16.0f);
    // The fifth argument of Frame pauses travel. The keypad step in the next frame still counts,
    // as looking does not depend on the travelled distance.
    Frame(16.0f, {}, 0, 0, 1);
    Frame(16.0f, {VK_NUMPAD4}, 0, 0, 1);
    EXPECT_TRUE(Same(Navigation.ViewerPosition, Vec3{0, 0, -2000}));
    EXPECT_EQ(Navigation.Yaw, 1.0f);
}

// ---- Cells and centres ---------------------------------------------------------

TEST(NavigationRules, CrossingTheCentreForwardsCountsOnArrivalBackwardsOnlyWhenPassed) {
    // Only the coordinate along the direction of travel is compared with the cell's centre. A
    // crossing returns 1, stores the distance travelled past the centre and puts the viewer back
    // on it, so that a turn can start exactly there.
    const Vec3 plusZ{0, 0, 1}, minusZ{0, 0, -1}, plusX{1, 0, 0}, minusY{0, -1, 0};
    float overshoot = -1.0f;
    Vec3 position{0, 0, 0};  // centre of cell (2, 2, 2)
    EXPECT_EQ(CrossedCellCentre(1, 2, 2, 2, &plusZ, &position, &overshoot), 1);
    EXPECT_EQ(overshoot, 0.0f);
    // The viewer stands exactly on the centre. Heading for +z that was a crossing, but heading for
    // -z it has to go beyond the centre first.
    EXPECT_EQ(CrossedCellCentre(1, 2, 2, 2, &minusZ, &position, &overshoot), 0);
    position = Vec3{0, 0, -0.5f};
    EXPECT_EQ(CrossedCellCentre(1, 2, 2, 2, &minusZ, &position, &overshoot), 1);
    EXPECT_EQ(overshoot, 0.5f);
    EXPECT_EQ(position.z, 0.0f);
    // The centre of cell (1, 3, 2) is (-200, 200, 0). At x = -197 the viewer is 3 units past it,
    // and x goes back to -200.
    position = Vec3{-197.0f, 200.0f, 0.0f};
    EXPECT_EQ(CrossedCellCentre(1, 1, 3, 2, &plusX, &position, &overshoot), 1);
    EXPECT_FLOAT_EQ(overshoot, 3.0f);
    EXPECT_EQ(position.x, -200.0f);
    position = Vec3{0, 201, 0};
    // Going down, 201 is still one unit short of the centre at y = 200.
    EXPECT_EQ(CrossedCellCentre(1, 2, 3, 2, &minusY, &position, &overshoot), 0);
    // Not wanted, in front of the maze, or above it: never.
    position = Vec3{0, 0, 10};
    EXPECT_EQ(CrossedCellCentre(0, 2, 2, 2, &plusZ, &position, &overshoot), 0);
    position = Vec3{0, 0, -1200};
    // Index -4 has its centre at -1200, so the viewer is exactly on it; the answer is 0 only
    // because the cell lies outside the maze.
    EXPECT_EQ(CrossedCellCentre(1, 2, 2, -4, &plusZ, &position, &overshoot), 0);
    position = Vec3{0, 700, 400};
    EXPECT_EQ(CrossedCellCentre(1, 2, 5, 4, &plusZ, &position, &overshoot), 0);
}

TEST(NavigationRules, ArrowCodesFollowTheViewersFrame) {
    // Faces are numbered 0 for -z, 1 for +x, 2 for +z, 3 for -x, 4 for +y and 5 for -y. ArrowCode
    // turns a face into what the viewer sees: 0 straight on, -1 behind, otherwise the keypad digit
    // of the side.
    const Vec3 plusX{1, 0, 0}, plusY{0, 1, 0}, minusY{0, -1, 0}, plusZ{0, 0, 1};
    // Facing +z, up +y: right is +x.
    EXPECT_EQ(ArrowCode(&plusZ, &plusY, 2), 0);
    EXPECT_EQ(ArrowCode(&plusZ, &plusY, 0), -1);
    EXPECT_EQ(ArrowCode(&plusZ, &plusY, 1), 6);
    EXPECT_EQ(ArrowCode(&plusZ, &plusY, 3), 4);
    EXPECT_EQ(ArrowCode(&plusZ, &plusY, 4), 8);
    EXPECT_EQ(ArrowCode(&plusZ, &plusY, 5), 2);
    // Facing +x, up +y: right is -z. Upside down, right is +z.
    EXPECT_EQ(ArrowCode(&plusX, &plusY, 0), 6);
    EXPECT_EQ(ArrowCode(&plusX, &minusY, 2), 6);
    // With the up vector at -y, the +y face lies below the viewer, so the same face that gave 8
    // before gives 2 here.
    EXPECT_EQ(ArrowCode(&plusX, &minusY, 4), 2);
    // A face number outside 0 to 5 gives 0, the same value as straight on.
    EXPECT_EQ(ArrowCode(&plusX, &plusY, 7), 0);
}

TEST(NavigationRules, FindNewDirectionTieBreaks) {
    // Each candidate pairs a face with its arrow code, and the way back comes first. With one
    // candidate it is taken, and with two the second is taken whatever was requested. With more,
    // the requested code wins, then code 0, then the entry right after the way back.
    const Candidate deadEnd[1] = {{3, -1}};
    const Candidate bend[2] = {{0, -1}, {4, 8}};
    const Candidate junction[4] = {{0, -1}, {2, 0}, {1, 6}, {4, 8}};
    const Candidate noStraight[4] = {{0, -1}, {1, 6}, {3, 4}, {5, 2}};
    const struct {
        const char* name;
        int requested;
        const Candidate* candidates;
        int count;
        Vec3 expected;
    } cases[] = {
        {"dead end turns back", 8, deadEnd, 1, FaceVector(3)},
        {"bend ignores the request", 6, bend, 2, FaceVector(4)},
        {"requested side", 6, junction, 4, FaceVector(1)},
        {"request not offered goes straight", 4, junction, 4, FaceVector(2)},
        {"no request goes straight", 0, junction, 4, FaceVector(2)},
        {"no request and no straight: first open side", 0, noStraight, 4, FaceVector(1)},
        {"request down", 2, noStraight, 4, FaceVector(5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No face has the vector (9, 9, 9), so a case in which nothing is written to the target
        // fails.
        Vec3 target{9, 9, 9};
        FindNewDirection(c.requested, c.candidates, c.count, &target);
        EXPECT_TRUE(Same(target, c.expected));
    }
    Vec3 kept{0, 0, 1};
    // With a count of 0 the target keeps its value, although the array does hold candidates.
    FindNewDirection(8, junction, 0, &kept);
    EXPECT_TRUE(Same(kept, Vec3{0, 0, 1}));
    // The rule for two candidates would pick face 9, which does not exist, so the target has to
    // stay as it was.
    const Candidate badFace[2] = {{0, -1}, {9, 0}};
    FindNewDirection(0, badFace, 2, &kept);
    EXPECT_TRUE(Same(kept, Vec3{0, 0, 1}));
}

TEST_F(NavigationTest, OpenDirectionsListsBackThenForwardThenOtherOpenFaces) {
    const Vec3 plusZ{0, 0, 1};
    int faces[6], count = -1;
    // Cell (2, 2, 0) is the one behind the entrance. Coming in along +z, face 0 is the way back
    // and is listed first; face 2 straight ahead is closed, and the sides follow in face order.
    OpenDirections(2, 2, 0, &plusZ, &count, faces);
    ASSERT_EQ(count, 5);
    const int expected[5] = {0, 1, 3, 4, 5};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(faces[n], expected[n]);
    // Index -1 lies in front of the maze, where there are no faces to list.
    OpenDirections(2, 2, -1, &plusZ, &count, faces);
    EXPECT_EQ(count, 0);
    // From any direction but +z, the entrance is not a way out of its cell.
    const Vec3 minusX{-1, 0, 0};
    OpenDirections(2, 2, 0, &minusX, &count, faces);
    EXPECT_EQ(faces[0], 1);
    for (int n = 1; n < count; ++n) EXPECT_NE(faces[n], 0);
}

// ---- Frames through the maze ----------------------------------------------------

TEST_F(NavigationTest, EntranceCellOffersFiveWaysAndTurnsRightByDefault) {
    // The second argument of RunUntil limits the number of frames, so a viewer that never gets
    // there fails the test instead of hanging it.
    ASSERT_TRUE(RunUntil([] { return InCell(2, 2, 0) && Navigation.CandidatesValid; }, 2000));
    ASSERT_EQ(Navigation.NumCandidates, 5);
    const Candidate expected[5] = {{0, -1}, {1, 6}, {3, 4}, {4, 8}, {5, 2}};
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(Navigation.Candidates[n].face, expected[n].face);
        EXPECT_EQ(Navigation.Candidates[n].arrowCode, expected[n].arrowCode);
    }
    // No key was pressed and nothing lies straight ahead, so the first side in the list is taken:
    // face 1, to the right.
    ASSERT_TRUE(RunUntil([] { return Navigation.Turning == 1; }, 1000));
    EXPECT_TRUE(Same(Navigation.ViewerPosition, Vec3{0, 0, -400}));  // the turn happens on the centre
    // A quarter turn at 0.05 degrees per ms takes 1.8 s; it ends on the frame
    // whose angle goes beyond 90 degrees.
    int frames = 0;
    while (Navigation.Turning && frames < 1000) {
        Frame(10.0f);
        ++frames;
    }
    // One 10 ms frame turns by 0.5 degrees. After 180 frames the angle is 90, which is not yet
    // beyond it, so the turn ends with frame 181.
    EXPECT_EQ(frames, 181);
    EXPECT_TRUE(Same(Navigation.ViewerDirection, Vec3{1, 0, 0}));
    EXPECT_TRUE(Same(Navigation.ViewerUp, Vec3{0, 1, 0}));
    EXPECT_TRUE(Same(Navigation.ViewerPosition, Vec3{0, 0, -400}));
    EXPECT_EQ(Navigation.RequestedTurn, 0);
}

TEST_F(NavigationTest, ArrowKeyHeldBeforeTheEntranceJunctionChoosesTheWay) {
    // A turn to the side leaves the up vector alone. Turning up from +z to +y tips it over to -z,
    // and turning down tips it to +z. Key 0 means that no key is pressed, which ends like a press
    // to the right.
    const struct {
        int key;
        Vec3 direction;
        Vec3 up;
    } cases[] = {
        {0, {1, 0, 0}, {0, 1, 0}},          {VK_RIGHT, {1, 0, 0}, {0, 1, 0}},
        {VK_LEFT, {-1, 0, 0}, {0, 1, 0}},   {VK_UP, {0, 1, 0}, {0, 0, -1}},
        {VK_DOWN, {0, -1, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ResetNavigation();
        ASSERT_TRUE(RunUntil([] { return Navigation.ViewerPosition.z > -700.0f; }, 2000));
        // The key is down for a single frame, well before the centre at z = -400, so the request
        // has to last until the junction.
        if (c.key != 0) Frame(16.0f, {c.key});
        ASSERT_TRUE(RunUntil([] { return Navigation.Turning == 1; }, 1000));
        ASSERT_TRUE(RunUntil([] { return Navigation.Turning == 0; }, 1000));
        EXPECT_TRUE(Same(Navigation.ViewerDirection, c.direction));
        EXPECT_TRUE(Same(Navigation.ViewerUp, c.up));
    }
}

// Puts the viewer in the neighbour of cell (i, j, k) behind the given face,
// 150 units from the cell's centre, heading into the cell.
void ApproachCell(int i, int j, int k, int face) {
    const Vec3 out = FaceVector(face);
    Navigation.ViewerDirection = Vec3{-out.x, -out.y, -out.z};
    // The up vector must be at right angles to the heading, so +y cannot serve when the viewer
    // moves along y.
    Navigation.ViewerUp = out.y != 0.0f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Navigation.ViewerPosition =
        Vec3{CellCentre(i) + 150 * out.x, CellCentre(j) + 150 * out.y, CellCentre(k) + 150 * out.z};
    // At 150 units from the centre the viewer is beyond the face at 100, so the neighbour is its
    // current cell. Entering cell (i, j, k) is then a real change of cell.
    Navigation.CurrentCell[0] = i + static_cast<int>(out.x);
    Navigation.CurrentCell[1] = j + static_cast<int>(out.y);
    Navigation.CurrentCell[2] = k + static_cast<int>(out.z);
    // The viewer is already 50 units past the neighbour's own centre, so there is no choice left
    // to make in that cell.
    Navigation.NeedDirection = 0;
    Navigation.TargetDirection = Navigation.ViewerDirection;
}

bool Inside(int i, int j, int k) { return i >= 0 && i < 5 && j >= 0 && j < 5 && k >= 0 && k < 5; }

TEST_F(NavigationTest, DeadEndAlongXTurnsRoundAboutZ) {
    // Find a dead end whose only opening is a -x or +x face, entered along x.
    int found[4] = {-1, -1, -1, -1};
    // The test on found[0] in all three loop heads ends the whole search at the first hit, not
    // just the innermost loop.
    for (int i = 0; i < 5 && found[0] < 0; ++i)
        for (int j = 0; j < 5 && found[0] < 0; ++j)
            for (int k = 0; k < 5 && found[0] < 0; ++k) {
                int open = 0, openFace = -1;
                // Cells are stored with k running fastest: cell (2, 2, 0) is at 25 * 2 + 5 * 2 + 0
                // = 60.
                for (int face = 0; face < 6; ++face)
                    if (Cells[25 * i + 5 * j + k].faces[face]->isPassage) {
                        ++open;
                        openFace = face;
                    }
                if (open != 1 || (openFace != 1 && openFace != 3)) continue;
                const Vec3 out = FaceVector(openFace);
                // The opening must lead to another cell, because the viewer is placed in that
                // neighbour.
                if (!Inside(i + static_cast<int>(out.x), j, k)) continue;
                found[0] = i, found[1] = j, found[2] = k, found[3] = openFace;
            }
    ASSERT_GE(found[0], 0) << "the maze has a dead end along x";
    ApproachCell(found[0], found[1], found[2], found[3]);
    const Vec3 heading = Navigation.ViewerDirection;
    Frame(0.0f);
    ASSERT_TRUE(RunUntil([&] { return InCell(found[0], found[1], found[2]) && Navigation.CandidatesValid; }, 500));
    ASSERT_EQ(Navigation.NumCandidates, 1);
    ASSERT_TRUE(RunUntil([] { return Navigation.Turning == 1; }, 500));
    ASSERT_TRUE(RunUntil([] { return Navigation.Turning == 0; }, 1000));
    // Half a turn about z reverses both x and y, so the heading and the up vector change sign
    // together.
    EXPECT_TRUE(Same(Navigation.ViewerDirection, Vec3{-heading.x, 0, 0}));
    EXPECT_TRUE(Same(Navigation.ViewerUp, Vec3{0, -1, 0}));  // turned about z: upside down
}

TEST_F(NavigationTest, RequestedTurnIsKeptThroughAStraightJunction) {
    // A junction with the way ahead open and one side closed, reached from an
    // open neighbour inside the maze.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k)
                for (int face = 0; face < 6; ++face) {
                    const Vec3 out = FaceVector(face);
                    if (!Cells[25 * i + 5 * j + k].faces[face]->isPassage) continue;
                    if (!Inside(i + static_cast<int>(out.x), j + static_cast<int>(out.y), k + static_cast<int>(out.z)))
                        continue;
                    ResetNavigation();
                    ApproachCell(i, j, k, face);
                    // Pretends that the viewer has already entered, so that UpdateCandidates lists
                    // the ways of this cell without any frames being run.
                    Navigation.CurrentCell[0] = i;
                    Navigation.CurrentCell[1] = j;
                    Navigation.CurrentCell[2] = k;
                    UpdateCandidates();
                    // More than two ways make a junction, and the way ahead, if open, always comes
                    // second with code 0.
                    if (Navigation.NumCandidates <= 2 || Navigation.Candidates[1].arrowCode != 0) continue;
                    int missing = 0;
                    for (int code : {8, 2, 4, 6}) {
                        bool offered = false;
                        for (int n = 0; n < Navigation.NumCandidates; ++n)
                            offered |= Navigation.Candidates[n].arrowCode == code;
                        if (!offered) missing = code;
                    }
                    if (missing == 0) continue;

                    // The look at the candidates changed Navigation, so the real run starts again
                    // from a fresh state.
                    ResetNavigation();
                    ApproachCell(i, j, k, face);
                    const Vec3 heading = Navigation.ViewerDirection;
                    // The request is for the closed side. It cannot be met at this junction, so
                    // the viewer goes straight on and the request stays for a later one.
                    Frame(0.0f, {navtest::KeyOfArrowCode(missing)});
                    ASSERT_TRUE(RunUntil([&] { return InCell(i, j, k) && Navigation.CandidatesValid; }, 500));
                    ASSERT_TRUE(RunUntil([] { return Navigation.NeedDirection == 0; }, 500));
                    EXPECT_EQ(Navigation.Turning, 0);
                    EXPECT_TRUE(Same(Navigation.ViewerDirection, heading));
                    EXPECT_EQ(Navigation.RequestedTurn, missing);
                    // One such junction is enough; the failure below is reached only when no cell
                    // fits.
                    return;
                }
    FAIL() << "no straight junction with a closed side";
}

TEST_F(NavigationTest, EndAndHomeJumpNextToTheExit) {
    Frame(16.0f);
    Frame(16.0f);
    Navigation.Yaw = 30.0f;
    Frame(50.0f, {VK_END, VK_HOME});
    EXPECT_EQ(Navigation.FrameDeltaMs, 0.0f);
    // This is 20 units past the centre of cell (2, 4, 3), heading for +z, so the next choice falls
    // in cell (2, 4, 4).
    EXPECT_TRUE(Same(Navigation.ViewerPosition, Vec3{0, 400, 220}));
    EXPECT_TRUE(Same(Navigation.ViewerDirection, Vec3{0, 0, 1}));
    EXPECT_TRUE(InCell(2, 4, 3));
    EXPECT_EQ(Navigation.NeedDirection, 0);
    EXPECT_EQ(Navigation.Yaw, 30.0f);
    // One of the two alone does nothing.
    Frame(16.0f, {VK_END});
    // A second jump would put the viewer back at 220, whereas ordinary travel takes it further.
    EXPECT_GT(Navigation.ViewerPosition.z, 220.0f);
}

TEST_F(NavigationTest, EndAndHomeDoNothingWhileTurningOrAfterTheGoal) {
    Frame(16.0f);
    // Set by hand, since a real turn would first need a flight to a junction. A jump would change
    // z to 220, so an unchanged z shows that the keys were ignored.
    Navigation.Turning = 1;
    Navigation.TargetDirection = Vec3{1, 0, 0};
    Frame(16.0f, {VK_END, VK_HOME});
    EXPECT_EQ(Navigation.ViewerPosition.z, -2000.0f);
    ResetNavigation();
    Frame(16.0f);
    Navigation.GoalReached = 1;
    Frame(16.0f, {VK_END, VK_HOME});
    EXPECT_NE(Navigation.ViewerPosition.y, 400.0f);
}

TEST_F(NavigationTest, GoalShowsForFiveSecondsThenTheApproachRestarts) {
    Frame(16.0f);
    // The up key in the same frame leaves a request that is used at the centre of cell (2, 4, 4).
    // The viewer then leaves through the top into (2, 5, 4), one above the maze, which is the
    // goal.
    Frame(16.0f, {VK_END, VK_HOME, VK_UP});
    ASSERT_TRUE(RunUntil([] { return Navigation.GoalReached == 1; }, 2000));
    EXPECT_TRUE(InCell(2, 5, 4));
    EXPECT_TRUE(Same(Navigation.ViewerDirection, Vec3{0, 1, 0}));
    float waited = Navigation.GoalTimer;
    int frames = 0;
    while (Navigation.GoalReached && frames < 1000) {
        // The timer is back at 0 once the goal display ends, so the time reached in the last frame
        // is rebuilt from the value before it plus the frame's length.
        const float before = Navigation.GoalTimer;
        Frame(16.0f);
        waited = before + Navigation.FrameDeltaMs;
        ++frames;
        if (Navigation.GoalReached) {
            EXPECT_EQ(Navigation.NeedDirection, 0);
        }
    }
    EXPECT_GT(waited, 5000.0f);
    // Without its last frame the wait was not yet over 5000 ms, so the display ended on the first
    // frame beyond the limit.
    EXPECT_LE(waited - 16.0f, 5000.0f);
    EXPECT_TRUE(Same(Navigation.ViewerPosition, Vec3{0, 0, -2000}));
    EXPECT_TRUE(Same(Navigation.ViewerDirection, Vec3{0, 0, 1}));
    EXPECT_TRUE(Same(Navigation.ViewerUp, Vec3{0, 1, 0}));
    EXPECT_EQ(Navigation.GoalTimer, 0.0f);
    Frame(16.0f);
    // z = -2000 is the centre of index -8. Out there a direction is still needed, but there are no
    // candidates.
    EXPECT_EQ(Navigation.CurrentCell[2], -8);
    EXPECT_EQ(Navigation.NeedDirection, 1);
    EXPECT_EQ(Navigation.NumCandidates, 0);
}

// ---- Camera --------------------------------------------------------------------

TEST_F(NavigationTest, CameraSitsAboveTheViewerAndLooksAround) {
    Frame(0.0f);
    EXPECT_TRUE(Same(Navigation.CameraEye, Vec3{0, 10, -2000}));
    EXPECT_NEAR(Navigation.LookAtPoint.x, 0.0f, 1e-4f);
    // The look-at point lies one unit in front of the eye, so it gives the direction of view and
    // not a spot in the maze.
    EXPECT_NEAR(Navigation.LookAtPoint.z, -1999.0f, 1e-4f);
    Navigation.Yaw = 89.0f;
    // The keypad adds the last degree to 89. The pause keeps the viewer at z = -2000, so only the
    // look-at point moves.
    Frame(0.0f, {VK_NUMPAD4}, 0, 0, 1);  // yaw 90: looking left (-x)
    EXPECT_NEAR(Navigation.LookAtPoint.x, -1.0f, 1e-4f);
    EXPECT_NEAR(Navigation.LookAtPoint.z, -2000.0f, 1e-4f);
    // The view matrix puts the look-at point straight ahead.
    Vec3 ahead;
    TransformPoints(&Navigation.ViewMatrix, 1, &Navigation.LookAtPoint, &ahead);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-3f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-3f);
    EXPECT_NEAR(ahead.z, 1.0f, 1e-3f);
}

TEST_F(NavigationTest, OutsideViewWatchesTheViewerFromAFixedPoint) {
    Frame(0.0f);
    // The last argument of Frame chooses the outside view. The camera then looks at the viewer's
    // own position, not at the eye 10 units above it.
    Frame(16.0f, {}, 0, 0, 0, 1);
    EXPECT_TRUE(Same(Navigation.CameraEye, Vec3{2000, 1000, -1000}));
    EXPECT_TRUE(Same(Navigation.LookAtPoint, Navigation.ViewerPosition));
    EXPECT_TRUE(Same(Navigation.CameraUp, Vec3{0, 1, 0}));
}

TEST_F(NavigationTest, FailedMouseReadSwitchesTheMouseOff) {
    int useMouse = 1;
    // The flag is passed by address so that a failed read can clear it. The second call starts
    // with 0 and must leave it at 0.
    UpdateNavigationFrame(&useMouse, 0, 0);  // no mouse device was made
    EXPECT_EQ(useMouse, 0);
    UpdateNavigationFrame(&useMouse, 0, 0);
    EXPECT_EQ(useMouse, 0);
}

}  // namespace
