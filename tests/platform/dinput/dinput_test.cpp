/*
 * Drives the DirectInput system mouse with synthetic events and checks what the device reports.
 * The fixture starts a headless platform, activates a window and creates the input object and one
 * mouse device. A typical test then configures the device with Prepare, acquires it, injects
 * events through zg::DispatchMouseEvent or its wrappers, and reads them back as buffered entries
 * or as a summed state. Configuration has to come before Acquire, because an acquired device
 * refuses a new data format or buffer size. The helpers work on whatever device the mouse field
 * holds, and TearDown releases that one.
 */
#include "platform/dinput.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "mouse_events.h"
#include "tests/headless_platform.h"

namespace {

using mouse_events::Button;
using mouse_events::Move;
using mouse_events::PlainProc;

// A headless platform with one foreground window, and the system mouse set
// up the way the program sets it up.
class SystemMouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartHeadlessPlatform());
        window = CreateTestWindow(PlainProc, "MouseTestClass", "Mouse", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        // A foreground device can be acquired only while the application is active, so without
        // this the later Acquire calls would fail with DIERR_OTHERAPPHASPRIO.
        ASSERT_TRUE(zg::IsAppActive());
        ASSERT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &input, nullptr), DI_OK);
        ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, so either pointer may still be
        // null.
        if (mouse) mouse->Release();
        if (input) input->Release();
        // Drops failures armed with zg::FailCall so that they can't reach the next test.
        zg::ClearFailures();
        zg::PlatformStop();
    }

    // bufferSize counts entries, not bytes, and 0 leaves the device without a buffer. A failed
    // ASSERT here returns only from Prepare; the calling test carries on.
    void Prepare(DWORD bufferSize, DWORD cooperation = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) {
        ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        ASSERT_EQ(mouse->SetCooperativeLevel(window, cooperation), DI_OK);
        ASSERT_EQ(SetBufferSize(bufferSize), DI_OK);
    }

    // Returns the result instead of asserting, so a test can also expect a refusal such as
    // DIERR_ACQUIRED.
    HRESULT SetBufferSize(DWORD size) {
        DIPROPDWORD property{};
        // dwSize covers the whole property and dwHeaderSize only its header; a dwSize of just the
        // header is rejected.
        property.diph.dwSize = sizeof(DIPROPDWORD);
        property.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        property.diph.dwHow = DIPH_DEVICE;
        property.dwData = size;
        return mouse->SetProperty(DIPROP_BUFFERSIZE, &property.diph);
    }

    HRESULT Read(std::vector<DIDEVICEOBJECTDATA>& out, DWORD room = 16, DWORD flags = 0) {
        out.assign(room, DIDEVICEOBJECTDATA{});
        // count goes in as the room available and comes back as the number of entries delivered.
        // The resize below then trims the vector to those, which leaves it empty when a failing
        // read sets count to 0.
        DWORD count = room;
        const HRESULT result = mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), out.data(), &count, flags);
        out.resize(count);
        return result;
    }

    HWND window = nullptr;
    IDirectInputA* input = nullptr;
    IDirectInputDeviceA* mouse = nullptr;
};

TEST_F(SystemMouseTest, CreationChecksItsArguments) {
    // A non-null marker, never dereferenced: it shows that a failed call overwrites the output
    // pointer with null.
    IDirectInputA* other = reinterpret_cast<IDirectInputA*>(1);
    EXPECT_EQ(DirectInputCreateA(nullptr, 0x0800, &other, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, nullptr, nullptr), DIERR_INVALIDPARAM);
    zg::FailCall("DirectInputCreateA");
    other = reinterpret_cast<IDirectInputA*>(1);
    EXPECT_TRUE(FAILED(DirectInputCreateA(nullptr, DIRECTINPUT_VERSION, &other, nullptr)));
    EXPECT_EQ(other, nullptr);

    const GUID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    IDirectInputDeviceA* device = reinterpret_cast<IDirectInputDeviceA*>(1);
    EXPECT_EQ(input->CreateDevice(unknown, &device, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(device, nullptr);
    zg::FailCall("IDirectInputA::CreateDevice");
    EXPECT_TRUE(FAILED(input->CreateDevice(GUID_SysMouse, &device, nullptr)));
    EXPECT_EQ(device, nullptr);
}

TEST_F(SystemMouseTest, SettingsAreCheckedAndFixedWhileAcquired) {
    EXPECT_EQ(mouse->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
    DIDATAFORMAT wrong = c_dfDIMouse;
    wrong.dwDataSize = 12;
    EXPECT_EQ(mouse->SetDataFormat(&wrong), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
    // The level needs one choice from each pair: exclusive or nonexclusive, foreground or
    // background. This call gives both of the first pair, the next gives none of the second.
    EXPECT_EQ(mouse->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_EXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
    DIPROPDWORD badHeader{};
    badHeader.diph.dwSize = sizeof(DIPROPHEADER);
    badHeader.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &badHeader.diph), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, nullptr), DIERR_INVALIDPARAM);

    Prepare(8);
    EXPECT_EQ(mouse->Acquire(), DI_OK);
    // S_FALSE is still a success code: acquiring twice is harmless but can be told apart from the
    // first time.
    EXPECT_EQ(mouse->Acquire(), S_FALSE);
    EXPECT_EQ(SetBufferSize(16), DIERR_ACQUIRED);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DIERR_ACQUIRED);
    DIPROPDWORD size{};
    size.diph.dwSize = sizeof(DIPROPDWORD);
    size.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    size.diph.dwHow = DIPH_DEVICE;
    // Properties stay readable while acquired, and the value is still 8, so the refused 16 changed
    // nothing.
    ASSERT_EQ(mouse->GetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
    EXPECT_EQ(size.dwData, 8u);
}

TEST_F(SystemMouseTest, NothingIsReadBeforeAcquireOrWithoutABuffer) {
    std::vector<DIDEVICEOBJECTDATA> data;
    Prepare(0);
    Move(5, 5);
    EXPECT_EQ(Read(data), DIERR_NOTACQUIRED);
    EXPECT_TRUE(data.empty());
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    Move(5, 5);
    EXPECT_EQ(Read(data), DIERR_NOTBUFFERED);
    EXPECT_TRUE(data.empty());
    DWORD count = 4;
    // An entry size other than that of DIDEVICEOBJECTDATA is refused, and count drops from 4 to 0.
    EXPECT_EQ(mouse->GetDeviceData(12, data.data(), &count, 0), DIERR_INVALIDPARAM);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, nullptr, 0), DIERR_INVALIDPARAM);
}

TEST_F(SystemMouseTest, EventsBecomeBufferedEntriesOldestFirst) {
    Prepare(8);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    Move(10, -3);
    Button(0, true);
    zg::MouseEvent wheel{zg::MouseEvent::Wheel};
    wheel.wheel = -120;
    zg::DispatchMouseEvent(wheel);
    Button(2, false);
    Move(0, 7);

    std::vector<DIDEVICEOBJECTDATA> data;
    ASSERT_EQ(Read(data), DI_OK);
    ASSERT_EQ(data.size(), 6u);
    // An axis that did not move makes no entry: Move(10, -3) gives X and Y, Move(0, 7) only Y.
    // With two button entries and one for the wheel that makes six. The release of button 2 is
    // reported although no press came before it.
    const DWORD offsets[6] = {DIMOFS_X, DIMOFS_Y, DIMOFS_BUTTON0, DIMOFS_Z, DIMOFS_BUTTON2, DIMOFS_Y};
    const LONG values[6] = {10, -3, 0x80, -120, 0, 7};
    for (size_t n = 0; n < data.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(data[n].dwOfs, offsets[n]);
        EXPECT_EQ(static_cast<LONG>(data[n].dwData), values[n]);
        if (n > 0) {
            EXPECT_GT(data[n].dwSequence, data[n - 1].dwSequence);
        }
    }
    ASSERT_EQ(Read(data), DI_OK);
    EXPECT_TRUE(data.empty());  // read entries are gone
}

TEST_F(SystemMouseTest, ReadsTakeAtMostTheRoomGivenAndPeekLeavesEntries) {
    Prepare(8);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    for (int n = 1; n <= 3; ++n) Move(n, 0);
    std::vector<DIDEVICEOBJECTDATA> data;
    // The peek returns two of the three entries without removing them, so the next read starts at
    // 1 again.
    ASSERT_EQ(Read(data, 2, DIGDD_PEEK), DI_OK);
    ASSERT_EQ(data.size(), 2u);
    ASSERT_EQ(Read(data, 2), DI_OK);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].dwData, 1u);
    EXPECT_EQ(data[1].dwData, 2u);
    ASSERT_EQ(Read(data, 2), DI_OK);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].dwData, 3u);
}

TEST_F(SystemMouseTest, FullBufferKeepsTheOldestAndReportsTheOverflowOnce) {
    Prepare(4);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // Each move has dy 0 and so takes one entry. Moves 1 to 4 fill the buffer, 5 and 6 are
    // dropped.
    for (int n = 1; n <= 6; ++n) Move(n, 0);
    std::vector<DIDEVICEOBJECTDATA> data;
    // The overflow result still delivers the stored entries. This read also clears the condition,
    // so the next one returns DI_OK.
    ASSERT_EQ(Read(data), DI_BUFFEROVERFLOW);
    ASSERT_EQ(data.size(), 4u);
    for (DWORD n = 0; n < 4; ++n) EXPECT_EQ(data[n].dwData, n + 1);
    Move(9, 0);
    ASSERT_EQ(Read(data), DI_OK);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].dwData, 9u);
}

TEST_F(SystemMouseTest, LeavingTheForegroundLosesTheInputUntilAcquiredAgain) {
    Prepare(8);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    Move(4, 4);
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_FALSE(zg::IsAppActive());
    Move(50, 50);  // not ours any more
    std::vector<DIDEVICEOBJECTDATA> data;
    EXPECT_EQ(Read(data), DIERR_INPUTLOST);
    EXPECT_TRUE(data.empty());
    // A refused Acquire leaves the device in the lost state, so the read after it reports
    // DIERR_INPUTLOST again.
    EXPECT_EQ(mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(Read(data), DIERR_INPUTLOST);

    ShowWindow(window, SW_RESTORE);
    ASSERT_TRUE(zg::IsAppActive());
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    ASSERT_EQ(Read(data), DI_OK);
    EXPECT_TRUE(data.empty());  // what came before the loss is gone
    Move(-2, 0);
    ASSERT_EQ(Read(data), DI_OK);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(static_cast<LONG>(data[0].dwData), -2);
}

TEST_F(SystemMouseTest, BackgroundDeviceKeepsReadingWithoutTheForeground) {
    Prepare(8, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    ShowWindow(window, SW_MINIMIZE);
    Move(3, 0);
    std::vector<DIDEVICEOBJECTDATA> data;
    ASSERT_EQ(Read(data), DI_OK);
    EXPECT_EQ(data.size(), 1u);
}

TEST_F(SystemMouseTest, UnacquiredDeviceIgnoresEvents) {
    Prepare(8);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    Move(1, 0);
    // Unacquire discards the entry already buffered by Move(1, 0), and Move(2, 0) is not recorded;
    // the read after acquiring again finds neither.
    ASSERT_EQ(mouse->Unacquire(), DI_OK);
    Move(2, 0);
    std::vector<DIDEVICEOBJECTDATA> data;
    EXPECT_EQ(Read(data), DIERR_NOTACQUIRED);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    ASSERT_EQ(Read(data), DI_OK);
    EXPECT_TRUE(data.empty());
}

TEST_F(SystemMouseTest, DeviceStateSumsMotionAndHoldsButtons) {
    Prepare(8);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    Move(3, 4);
    Move(-1, 1);
    Button(1, true);
    DIMOUSESTATE state{};
    // Motion is summed since the last state read: 3 - 1 = 2 and 4 + 1 = 5. Reading resets the axes
    // to 0, while a held button stays at 0x80 in the second read.
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 2);
    EXPECT_EQ(state.lY, 5);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    EXPECT_EQ(mouse->GetDeviceState(4, &state), DIERR_INVALIDPARAM);
}

TEST_F(SystemMouseTest, DeviceStateSaturatesInsteadOfOverflowing) {
    Prepare(8);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // The second move would take both sums past the range of int, so they stay at INT_MAX and
    // INT_MIN; the third then gives INT_MAX - 5 and INT_MIN + 7.
    Move(INT_MAX, INT_MIN);
    Move(INT_MAX, INT_MIN);
    Move(-5, 7);
    DIMOUSESTATE state{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
    // Held at the ends, then moved back by the last event.
    EXPECT_EQ(state.lX, INT_MAX - 5);
    EXPECT_EQ(state.lY, INT_MIN + 7);
    // Each buffered entry keeps its own event's count.
    std::vector<DIDEVICEOBJECTDATA> data;
    ASSERT_EQ(Read(data), DI_OK);
    ASSERT_EQ(data.size(), 6u);
    // Entries alternate X and Y, so index 2 is the X of the second move, unclamped by the sum, and
    // index 5 the Y of the third.
    EXPECT_EQ(static_cast<int>(data[2].dwData), INT_MAX);
    EXPECT_EQ(static_cast<int>(data[5].dwData), 7);
}

TEST_F(SystemMouseTest, ReleasedDeviceStopsListeningWhileOthersGoOn) {
    IDirectInputDeviceA* second = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &second, nullptr), DI_OK);
    ASSERT_EQ(second->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(second->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    Prepare(8);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    EXPECT_EQ(mouse->Release(), 0u);  // the device is freed: events must not reach it
    // The fixture now owns the second device: the helpers use it and TearDown releases it, without
    // touching the freed one.
    mouse = second;
    // Prepare sized only the first device's buffer, so the second needs its own before it is
    // acquired.
    ASSERT_EQ(SetBufferSize(8), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    Move(1, 1);
    std::vector<DIDEVICEOBJECTDATA> data;
    ASSERT_EQ(Read(data), DI_OK);
    EXPECT_EQ(data.size(), 2u);
}

}  // namespace
