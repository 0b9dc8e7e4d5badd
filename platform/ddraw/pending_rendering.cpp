/*
 * Keeps a process-wide list of renderers behind one mutex and passes flush and forget requests on
 * to them. The callbacks run with the mutex released, since taking it again from inside a callback
 * would deadlock.
 */
#include "platform/ddraw/pending_rendering.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace zg::ddraw {
namespace {

std::mutex& Lock() {
    static std::mutex mutex;
    return mutex;
}

std::vector<PendingRendering*>& Renderers() {
    static std::vector<PendingRendering*> renderers;
    return renderers;
}

// A copy taken under the lock, so a callback may register or unregister.
std::vector<PendingRendering*> Snapshot() {
    std::lock_guard<std::mutex> lock(Lock());
    return Renderers();
}

}  // namespace

void AddPendingRendering(PendingRendering* renderer) {
    std::lock_guard<std::mutex> lock(Lock());
    Renderers().push_back(renderer);
}

void RemovePendingRendering(PendingRendering* renderer) {
    std::lock_guard<std::mutex> lock(Lock());
    auto& all = Renderers();
    all.erase(std::remove(all.begin(), all.end(), renderer), all.end());
}

void FlushPendingRendering() {
    // The list does not own its renderers, so each must stay alive until a request already under
    // way has finished with it.
    for (PendingRendering* r : Snapshot()) r->FinishRendering();
}

void ForgetContentEverywhere(uint64_t contentId) {
    for (PendingRendering* r : Snapshot()) r->ForgetContent(contentId);
}

}  // namespace zg::ddraw
