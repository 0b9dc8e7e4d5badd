// Every command of ziggurat-tex that reads a DDS file gives the same verdict
// in the same words: info, decode, and compare (with the file on either side).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/fixtures/dds_verdicts.h"
#include "tool_run.h"

namespace {

TEST(DdsVerdicts, InfoDecodeAndCompareRefuseEachFileWithTheSameWords) {
    const std::string out = "/tmp/zg_dds_verdicts_" + std::to_string(getpid()) + ".bmp";
    for (const dds_verdicts::Case& c : dds_verdicts::Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dds_verdicts::PathOf(c);
        const std::string refusal = "'" + path + "' is refused: " + c.verdict + "\n";
        for (const std::string& command : {"info " + path, "decode " + path + " " + out,
                                           "compare " + path + " " + path}) {
            ToolRun run = Tool(command);
            EXPECT_EQ(run.code, 1) << command << "\n" << run.output;
            EXPECT_NE(run.output.find("ziggurat-tex: " + refusal), std::string::npos) << command << "\n" << run.output;
            EXPECT_EQ(access(out.c_str(), F_OK), -1) << "decode wrote " << out;
        }
    }
}

}  // namespace
