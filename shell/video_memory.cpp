// Whether surfaces fit a driver's video memory: the sizes of surfaces and the
// rule for shared and separate pools, used by the configuration check, the
// menu greying and the window sizing alike.
#include "shell/shell.h"

uint64_t GtySurfaceBytes(DWORD width, DWORD height, DWORD bits, DWORD count) {
    return (uint64_t)width * height * bits * count / 8;
}

MemoryShortfall GtyVideoMemoryShortfall(const VideoMemoryNeed& need, const VideoMemoryPools& pools) {
    const uint64_t zBytes = need.zBuffer ? need.zBytes : 0;
    if (pools.shared) {
        if (need.frameBytes + zBytes <= pools.framePool) return MemoryShortfall::None;
        return need.zBuffer ? MemoryShortfall::ZBuffer : MemoryShortfall::Frames;
    }
    if (zBytes > pools.zPool) return MemoryShortfall::ZBuffer;
    if (need.frameBytes > pools.framePool) return MemoryShortfall::Frames;
    return MemoryShortfall::None;
}
