// Fault injection. Tests name the call to fail with FailCall; a child
// process takes the same from its environment:
//   ZIGGURAT_FAIL_CALL=NAME[:N]   the N-th call of NAME fails (default the first)
//   ZIGGURAT_CALL_LOG=path        every call that can be made to fail is
//                                 appended to that file by name, one a line
// so that a test can list the calls of a run and then fail each in turn.
#include "platform/faults.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace zg {
namespace {
std::map<std::string, int>& Pending() {
    static std::map<std::string, int> pending;
    return pending;
}

struct Environment {
    FILE* log = nullptr;
    Environment() {
        if (const char* call = std::getenv("ZIGGURAT_FAIL_CALL"); call && *call) {
            std::string name = call;
            int nth = 1;
            const size_t colon = name.rfind(':');
            if (colon != std::string::npos && colon + 1 < name.size() && name[colon + 1] != ':' &&
                (colon == 0 || name[colon - 1] != ':')) {
                nth = std::atoi(name.c_str() + colon + 1);
                name.resize(colon);
            }
            FailCall(name.c_str(), nth);
        }
        if (const char* path = std::getenv("ZIGGURAT_CALL_LOG"); path && *path) {
            log = std::fopen(path, "w");
            if (log) setvbuf(log, nullptr, _IOLBF, 0);
        }
    }
    ~Environment() {
        if (log) std::fclose(log);
    }
};

Environment& TheEnvironment() {
    static Environment environment;
    return environment;
}
}  // namespace

void FailCall(const char* name, int nth) { Pending()[name] = nth < 1 ? 1 : nth; }

void ClearFailures() { Pending().clear(); }

bool ShouldFail(const char* name) {
    Environment& environment = TheEnvironment();
    if (environment.log) std::fprintf(environment.log, "%s\n", name);
    auto& pending = Pending();
    auto it = pending.find(name);
    if (it == pending.end()) return false;
    if (--it->second > 0) return false;
    pending.erase(it);
    return true;
}

}  // namespace zg
