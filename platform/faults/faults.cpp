// Fault injection. Tests name the call to fail with FailCall; a child
// process takes the same from its environment:
//   ZIGGURAT_FAIL_CALL=NAME[:N]   the N-th call of NAME fails (default the first)
//   ZIGGURAT_FAIL_CALL=NAME:N+    the N-th call and every later one fail (a
//                                 driver that stays broken)
//   ZIGGURAT_CALL_LOG=path        every call that can be made to fail is
//                                 appended to that file by name, one a line
// so that a test can list the calls of a run and then fail each in turn.
// The same names place a signal at a known moment of a run:
//   ZIGGURAT_SIGNAL_CALL=NAME[:N] ZIGGURAT_SIGNAL=TERM|INT|HUP|KILL[,...]
//                                 the process sends itself those signals, in
//                                 turn, as the N-th call of NAME begins
#include "platform/faults.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zg {
namespace {
struct Failure {
    int countdown = 1;     // calls left until the one that fails
    bool onward = false;   // and every call after it fails too
};

std::map<std::string, Failure>& Pending() {
    static std::map<std::string, Failure> pending;
    return pending;
}

// "NAME[:N[+]]": the call's name, which of its calls is meant (default 1)
// and whether the later ones fail too; the "::" inside a name is not the
// separator.
void SplitCall(const char* text, std::string& name, int& nth, bool* onward = nullptr) {
    name = text;
    nth = 1;
    if (onward) *onward = false;
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos && colon + 1 < name.size() && name[colon + 1] != ':' &&
        (colon == 0 || name[colon - 1] != ':')) {
        nth = std::atoi(name.c_str() + colon + 1);
        if (onward) *onward = name.back() == '+';
        name.resize(colon);
    }
    if (nth < 1) nth = 1;
}

int SignalNumber(const std::string& word) {
    if (word == "TERM") return SIGTERM;
    if (word == "INT") return SIGINT;
    if (word == "HUP") return SIGHUP;
    if (word == "KILL") return SIGKILL;
    return 0;
}

struct SignalPlan {
    std::string call;
    int countdown = 0;
    std::vector<int> signals;
};

struct Environment {
    FILE* log = nullptr;
    SignalPlan signalPlan;
    Environment() {
        if (const char* call = std::getenv("ZIGGURAT_FAIL_CALL"); call && *call) {
            std::string name;
            int nth;
            bool onward;
            SplitCall(call, name, nth, &onward);
            FailCall(name.c_str(), nth);
            Pending()[name].onward = onward;
        }
        const char* signalCall = std::getenv("ZIGGURAT_SIGNAL_CALL");
        const char* signalList = std::getenv("ZIGGURAT_SIGNAL");
        if (signalCall && *signalCall && signalList) {
            SplitCall(signalCall, signalPlan.call, signalPlan.countdown);
            std::istringstream words(signalList);
            for (std::string word; std::getline(words, word, ',');)
                if (int number = SignalNumber(word)) signalPlan.signals.push_back(number);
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

void FailCall(const char* name, int nth) { Pending()[name] = Failure{nth < 1 ? 1 : nth, false}; }

void ClearFailures() { Pending().clear(); }

bool ShouldFail(const char* name) {
    Environment& environment = TheEnvironment();
    if (environment.log) std::fprintf(environment.log, "%s\n", name);
    SignalPlan& plan = environment.signalPlan;
    if (plan.countdown > 0 && plan.call == name && --plan.countdown == 0)
        for (int number : plan.signals) raise(number);
    auto& pending = Pending();
    auto it = pending.find(name);
    if (it == pending.end()) return false;
    if (it->second.countdown > 1) {
        --it->second.countdown;
        return false;
    }
    if (!it->second.onward) pending.erase(it);
    return true;
}

}  // namespace zg
