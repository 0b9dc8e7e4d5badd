#include "platform/faults.h"

#include <map>
#include <string>

namespace zg {
namespace {
std::map<std::string, int>& Pending() {
    static std::map<std::string, int> pending;
    return pending;
}
}  // namespace

void FailCall(const char* name, int nth) { Pending()[name] = nth < 1 ? 1 : nth; }

void ClearFailures() { Pending().clear(); }

bool ShouldFail(const char* name) {
    auto& pending = Pending();
    auto it = pending.find(name);
    if (it == pending.end()) return false;
    if (--it->second > 0) return false;
    pending.erase(it);
    return true;
}

}  // namespace zg
