// The texture loader refuses the files that once got two verdicts with the
// same words as ziggurat-tex (the tool's test checks those).
#include <gtest/gtest.h>

#include <string>

#include "log_capture.h"
#include "tests/fixtures/dds_verdicts.h"
#include "texture_rig.h"
#include "textures/dds_reader.h"

namespace {

TEST(DdsVerdictReader, TheLoaderRefusesEachFileWithTheVerdictsWords) {
    TextureRig rig;
    ASSERT_TRUE(rig.Ready());
    DDPIXELFORMAT argb{};
    argb.dwSize = sizeof argb;
    argb.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    argb.dwRGBBitCount = 32;
    argb.dwRBitMask = 0xFF0000;
    argb.dwGBitMask = 0xFF00;
    argb.dwBBitMask = 0xFF;
    argb.dwRGBAlphaBitMask = 0xFF000000u;
    for (const dds_verdicts::Case& c : dds_verdicts::Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dds_verdicts::PathOf(c);
        LogCapture log;
        IDirectDrawSurface7* texture = nullptr;
        EXPECT_EQ(KovTextureReadDDS(rig.directDraw, rig.device, path.c_str(), 0, &argb, &texture), 0);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(log.Text(), "KovTextureReadDDS : File " + path + " is refused: " + c.verdict + "\n");
    }
}

}  // namespace
