// Drawing that finishes later than the call that asked for it: the 3D
// devices bin their draws and rasterize them on worker threads. Surface
// operations that read or write surface memory outside the renderer (locks,
// blits, device contexts, flips, restores, destruction) first finish every
// device's outstanding work, so they see (and do not race with) the drawing.
#pragma once

#include <cstdint>

namespace zg::ddraw {

class PendingRendering {
public:
    virtual ~PendingRendering() = default;
    // Completes every recorded draw into the memory of its surfaces.
    virtual void FinishRendering() = 0;
    // The content a texture id named is gone (changed or destroyed).
    virtual void ForgetContent(uint64_t contentId) = 0;
};

// Registration by the devices (construction and destruction).
void AddPendingRendering(PendingRendering* renderer);
void RemovePendingRendering(PendingRendering* renderer);

// Called by surface operations before touching surface memory.
void FlushPendingRendering();
void ForgetContentEverywhere(uint64_t contentId);

}  // namespace zg::ddraw
