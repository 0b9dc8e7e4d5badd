// The enumeration tables: sorting, limits and the lookups over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/enumeration.h"
#include "shell/shell.h"

namespace {

// Exercises the lookup tables of display modes, devices and Z-buffer formats without starting the
// program. Each test begins with reset shell state, cleared tables and one driver, then puts in
// rows through the shell's own calls or by writing to the tables directly. The sorts and lookups
// then run on those rows, and their results are compared as row numbers or as text. Since the
// lookups answer with row numbers, the order in which a test adds its rows decides the expected
// values.
class Tables : public ::testing::Test {
protected:
    void SetUp() override {
        GtyResetState();
        GtyClearTables();
        // Set after both resets, so that neither can undo it; driver 0 is the one the tests fill.
        DriverCount = 1;
    }
    static std::vector<std::string> ModeList(int driver) {
        std::vector<std::string> list;
        for (int i = 0; i < ModeCount[driver]; ++i)
            list.push_back(std::to_string(Modes[driver][i].width) + "x" + std::to_string(Modes[driver][i].height) +
                           "x" + std::to_string(Modes[driver][i].bpp));
        return list;
    }
    // Appends at the current count, so the first call makes device 0, the second device 1, and so
    // on. The tests rely on these numbers when they check a lookup.
    static void AddDevice(int driver, const GUID& guid, DWORD devCaps = 0) {
        DeviceRecord& record = Devices[driver][DeviceCount[driver]++];
        record.desc.deviceGUID = guid;
        record.desc.dwDevCaps = devCaps;
    }
    static DDPIXELFORMAT ZFormat(DWORD zBits, DWORD stencilBits) {
        DDPIXELFORMAT format{};
        format.dwSize = sizeof format;
        // The stencil flag goes in only with a non-zero stencil depth, so flags and bit counts
        // agree whichever of them a lookup reads.
        format.dwFlags = DDPF_ZBUFFER | (stencilBits ? DDPF_STENCILBUFFER : 0);
        format.dwZBufferBitDepth = zBits;
        format.dwStencilBitDepth = stencilBits;
        return format;
    }
    static void SetZFormats(int driver, int device, std::initializer_list<DDPIXELFORMAT> formats) {
        DeviceRecord& record = Devices[driver][device];
        // Starting again from zero makes a call replace the device's earlier list instead of
        // extending it.
        record.zFormatCount = 0;
        for (const DDPIXELFORMAT& format : formats) record.zFormats[record.zFormatCount++] = format;
    }
};

TEST_F(Tables, ModesSortByDepthThenSizeKeepingTies) {
    // The input mixes depths and sizes. 800x600 and 600x800 both have 480000 pixels at 16 bits,
    // and must come out in the order they went in.
    for (auto [w, h, bpp] : std::vector<std::tuple<DWORD, DWORD, DWORD>>{
             {640, 480, 16}, {800, 600, 16}, {600, 800, 16}, {1024, 768, 32}, {640, 480, 32}, {1024, 768, 16}, {800, 600, 32}})
        GtyAddDisplayMode(0, w, h, bpp);
    GtySortModes(0);
    EXPECT_EQ(ModeList(0), (std::vector<std::string>{"1024x768x32", "800x600x32", "640x480x32", "1024x768x16",
                                                      "800x600x16", "600x800x16", "640x480x16"}));
}

TEST_F(Tables, ModesUnder16BitsAreSkipped) {
    // The call returns true although no row is stored, so a true result does not mean that the
    // mode was kept.
    EXPECT_TRUE(GtyAddDisplayMode(0, 640, 480, 8));
    EXPECT_TRUE(GtyAddDisplayMode(0, 640, 480, 15));
    EXPECT_EQ(ModeCount[0], 0);
}

TEST_F(Tables, The53rdModeIsDroppedWithAWarning) {
    // Widths from 100 upwards keep the modes distinct. ASSERT stops the test here if the table
    // fills early, because the later checks need it exactly full.
    for (int i = 0; i < GTY_MAX_MODES; ++i) ASSERT_TRUE(GtyAddDisplayMode(0, 100 + i, 100, 16));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(GtyAddDisplayMode(0, 2000, 2000, 32));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Gantry *WARNING* : Reached maximum number of display modes.\n\n");
    EXPECT_EQ(ModeCount[0], GTY_MAX_MODES);
}

TEST_F(Tables, FindDisplayModeMatchesAllThree) {
    GtyAddDisplayMode(0, 800, 600, 32);
    GtyAddDisplayMode(0, 800, 600, 16);
    // No sort has run, so the row number is the insertion order: the 16-bit mode went in second
    // and is row 1.
    EXPECT_EQ(GtyFindDisplayMode(0, 800, 600, 16), 1);
    EXPECT_EQ(GtyFindDisplayMode(0, 800, 600, 24), -1);
    // A driver number below zero or equal to the table size gives -1, the same answer as a mode
    // that is not found.
    EXPECT_EQ(GtyFindDisplayMode(-1, 800, 600, 16), -1);
    EXPECT_EQ(GtyFindDisplayMode(GTY_MAX_DRIVERS, 800, 600, 16), -1);
}

TEST_F(Tables, DefaultDevicePrefersTnLThenHal) {
    // The preferred device goes in last, as row 2, so taking the first row or the first hardware
    // device would fail the test.
    AddDevice(0, IID_IDirect3DRGBDevice);
    AddDevice(0, IID_IDirect3DHALDevice);
    AddDevice(0, IID_IDirect3DTnLHalDevice, D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GtyDefaultDevice(0), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Gantry : 3D Device has T&L capabilities\n");

    // With this flag the lookup no longer finds the T&L device, and the default falls back to the
    // HAL device in row 1.
    Shell.flags = GANTRY_NO_TNL_DEVICE;
    EXPECT_EQ(GtyFindDevice(0, &IID_IDirect3DTnLHalDevice), -1);
    EXPECT_EQ(GtyDefaultDevice(0), 1);
    EXPECT_EQ(GtyFindDevice(0, nullptr), -1);
    EXPECT_EQ(GtyFindDevice(0, &IID_IDirect3DRefDevice), -1);
}

TEST_F(Tables, DefaultDeviceWithoutHardwareIsDeviceZero) {
    AddDevice(0, IID_IDirect3DRGBDevice);
    EXPECT_EQ(GtyDefaultDevice(0), 0);
}

TEST_F(Tables, ZFormatsSortByDepthThenStencilKeepingTies) {
    AddDevice(0, IID_IDirect3DHALDevice);
    // Two formats with equal depth and stencil differ only in their masks, which lets the test see
    // whether the sort swapped them.
    DDPIXELFORMAT first24 = ZFormat(24, 0);
    first24.dwZBitMask = 0xFFFFFF;
    DDPIXELFORMAT second24 = ZFormat(24, 0);
    second24.dwZBitMask = 0xFFFFFF00;
    // The two tied formats go in as rows 1 and 4, with others between them; after sorting they
    // must be rows 1 and 2, first24 still ahead.
    SetZFormats(0, 0, {ZFormat(32, 8), first24, ZFormat(16, 0), ZFormat(24, 8), second24, ZFormat(32, 0)});
    GtySortZBufferFormats(0, 0);
    const DeviceRecord& device = Devices[0][0];
    std::vector<std::pair<DWORD, DWORD>> order;
    for (int i = 0; i < device.zFormatCount; ++i)
        order.push_back({device.zFormats[i].dwZBufferBitDepth, device.zFormats[i].dwStencilBitDepth});
    EXPECT_EQ(order, (std::vector<std::pair<DWORD, DWORD>>{{16, 0}, {24, 0}, {24, 0}, {24, 8}, {32, 0}, {32, 8}}));
    EXPECT_EQ(device.zFormats[1].dwZBitMask, 0xFFFFFFu);
    EXPECT_EQ(device.zFormats[2].dwZBitMask, 0xFFFFFF00u);
}

TEST_F(Tables, ChooseZBufferFormatWithAndWithoutStencil) {
    AddDevice(0, IID_IDirect3DHALDevice);
    AddDevice(0, IID_IDirect3DRGBDevice);
    AddDevice(0, IID_IDirect3DTnLHalDevice);
    // Device 0 has a match for both requests: row 0 is the first format without stencil, row 1 the
    // first with it. Devices 1 and 2 each lack one kind, so the choice falls back to row 0.
    SetZFormats(0, 0, {ZFormat(16, 0), ZFormat(24, 8), ZFormat(32, 0)});
    SetZFormats(0, 1, {ZFormat(16, 0), ZFormat(32, 0)});
    SetZFormats(0, 2, {ZFormat(24, 8), ZFormat(32, 8)});
    EXPECT_EQ(GtyChooseZBufferFormat(0, 0, 0), 0);
    EXPECT_EQ(GtyChooseZBufferFormat(0, 0, 1), 1);
    EXPECT_EQ(GtyChooseZBufferFormat(0, 1, GANTRY_STENCIL), 0);  // none with stencil
    EXPECT_EQ(GtyChooseZBufferFormat(0, 2, 0), 0);               // only stencil formats
    EXPECT_EQ(GtyChooseZBufferFormat(0, 9, 0), 0);               // no such device
}

TEST_F(Tables, DepthBitsAndBitCounts) {
    // The last two pairs, 15 and 0, are depths without a flag and must give 0.
    const std::pair<DWORD, DWORD> depths[] = {{1, DDBD_1},   {2, DDBD_2},   {4, DDBD_4}, {8, DDBD_8},
                                              {16, DDBD_16}, {24, DDBD_24}, {32, DDBD_32}, {15, 0}, {0, 0}};
    for (auto [bpp, bit] : depths) EXPECT_EQ(GtyDepthToDDBD(bpp), bit) << bpp;
    EXPECT_EQ(GtyCountBits(0), 0);
    EXPECT_EQ(GtyCountBits(0xFFFFFF00u), 24);
    // All 32 bits set checks that the count includes the top bit and ends.
    EXPECT_EQ(GtyCountBits(0xFFFFFFFFu), 32);
    EXPECT_EQ(GtyCountBits(0x00FF0000u), 8);
}

}  // namespace
