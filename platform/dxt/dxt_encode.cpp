// Block and image encoding for every format: splits the work into the colour block and, for
// DXT2..DXT5, the alpha block.
#include <algorithm>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dxt/dxt.h"
#include "platform/dxt/dxt_internal.h"

namespace zg::dxt {

void EncodeBlock(Format f, const uint8_t rgba[64], uint8_t* block, const EncodeOptions& options,
                 uint16_t validMask) {
    detail::ColorEncodeParams params;
    params.validMask = validMask;
    params.quality = std::clamp(options.quality, 0, 2);
    params.threeColorOpaque = options.allowThreeColor;
    if (f == Format::DXT1) {
        if (options.alpha) {
            for (int i = 0; i < 16; ++i)
                if ((validMask >> i & 1) && rgba[4 * i + 3] < 128) params.transparentMask |= uint16_t(1u << i);
        }
        detail::EncodeColorBlock(rgba, params, block);
        return;
    }
    params.fourColorOnly = true;
    if (f == Format::DXT2 || f == Format::DXT3)
        detail::EncodeExplicitAlpha(rgba, validMask, block);
    else
        detail::EncodeInterpolatedAlpha(rgba, validMask, params.quality, block);
    detail::EncodeColorBlock(rgba, params, block + 8);
}

namespace {

// Encodes the block rows [firstRow, endRow) of an image.
void EncodeBlockRows(Format f, const uint8_t* rgba, int width, int height, size_t pitch, uint8_t* blocks,
                     const EncodeOptions& options, int firstRow, int endRow) {
    const size_t blockBytes = BlockBytes(f);
    const int bx = (width + 3) / 4;
    uint8_t texels[64];
    for (int y = firstRow; y < endRow; ++y) {
        const int rows = std::min(4, height - 4 * y);
        for (int x = 0; x < bx; ++x) {
            const int cols = std::min(4, width - 4 * x);
            uint16_t validMask = 0xFFFF;
            if (rows < 4 || cols < 4) {
                // Edge block: only the texels inside the image count.
                std::memset(texels, 0, sizeof texels);
                validMask = 0;
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) validMask |= uint16_t(1u << (4 * r + c));
            }
            for (int r = 0; r < rows; ++r)
                std::memcpy(texels + 16 * r, rgba + (4 * static_cast<size_t>(y) + r) * pitch + 16 * static_cast<size_t>(x),
                            4 * static_cast<size_t>(cols));
            EncodeBlock(f, texels, blocks + (static_cast<size_t>(y) * bx + x) * blockBytes, options, validMask);
        }
    }
}

// Images of at least this many blocks are shared among the cores: below it,
// starting a thread costs more than it saves.
constexpr int kBlocksPerThread = 1024;
constexpr unsigned kMaxThreads = 8;

}  // namespace

void EncodeImage(Format f, const uint8_t* rgba, int width, int height, size_t pitch, uint8_t* blocks,
                 const EncodeOptions& options) {
    if (width <= 0 || height <= 0) return;
    const int bx = (width + 3) / 4, by = (height + 3) / 4;
    // Every block is encoded on its own, so splitting the rows among threads
    // gives the same bytes as one thread.
    // Asking for the number of cores reads a system file, so small images do not ask.
    const unsigned shares = std::min({static_cast<unsigned>(bx * by / kBlocksPerThread), kMaxThreads,
                                      static_cast<unsigned>(by)});
    const unsigned threads = shares < 2 ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, shares);
    std::vector<std::thread> helpers;
    int firstRow = 0;
    for (unsigned t = 0; t < threads; ++t) {
        const int endRow = static_cast<int>(static_cast<long long>(by) * (t + 1) / threads);
        bool started = false;
        if (t + 1 < threads) {
            try {
                helpers.emplace_back(EncodeBlockRows, f, rgba, width, height, pitch, blocks, std::cref(options),
                                     firstRow, endRow);
                started = true;
            } catch (const std::system_error&) {
                // No thread to be had: this thread encodes the rows itself.
            }
        }
        if (!started) EncodeBlockRows(f, rgba, width, height, pitch, blocks, options, firstRow, endRow);
        firstRow = endRow;
    }
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace zg::dxt
