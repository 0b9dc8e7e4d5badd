// Scripted input (ZIGGURAT_INPUT): one event per line, "FRAME EVENT ARGS",
// applied just before frame FRAME is rendered, or by the message loop when
// that frame has come and no frame is being rendered; or "@MS EVENT ARGS",
// applied once the clock has run MS milliseconds since the start (with the
// virtual clock, which also runs while nothing is drawn, virtual ones).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "platform/win32/backend_entry.h"
#include "platform/win32/clock_internal.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"

namespace zg::win {
namespace {

// Turns script text into two queues, one ordered by frame and one by milliseconds, and plays them
// into the window, input and menu code. ParseInputScript runs each line through ParseLine and
// replaces the shared Script only once all of them were accepted. ApplyDueScriptEvents then moves
// each queue's cursor over the events that have come due and hands them to Apply, which picks the
// call by the event's kind. The two queries at the end read the same cursors.
struct ScriptEvent {
    unsigned frame;        // or the milliseconds, for a timed event
    bool timed = false;
    std::string kind;
    // Meaning depends on kind: a holds a key code, mouse button or command number; a and b a
    // position or size; displaychange adds the depth in c.
    int a = 0, b = 0, c = 0;
    std::string text;  // a menu path
};

// Events by frame and events by time, each sorted, file order kept.
struct EventList {
    std::vector<ScriptEvent> events;
    // Index of the first event not yet applied. Played events stay in the vector, which lets
    // ScriptExhausted tell a finished script from an empty one.
    size_t next = 0;
    bool Exhausted() const { return next >= events.size(); }
};

struct Script {
    EventList byFrame;
    EventList byTime;
    bool applying = false;
};

Script& TheScript() {
    static Script script;
    return script;
}

struct KeyName {
    const char* name;
    int code;
};

const KeyName kKeyNames[] = {
    {"VK_BACK", VK_BACK},       {"VK_TAB", VK_TAB},         {"VK_CLEAR", VK_CLEAR},
    {"VK_RETURN", VK_RETURN},   {"VK_SHIFT", VK_SHIFT},     {"VK_CONTROL", VK_CONTROL},
    {"VK_MENU", VK_MENU},       {"VK_PAUSE", VK_PAUSE},     {"VK_CAPITAL", VK_CAPITAL},
    {"VK_ESCAPE", VK_ESCAPE},   {"VK_SPACE", VK_SPACE},     {"VK_PRIOR", VK_PRIOR},
    {"VK_NEXT", VK_NEXT},       {"VK_END", VK_END},         {"VK_HOME", VK_HOME},
    {"VK_LEFT", VK_LEFT},       {"VK_UP", VK_UP},           {"VK_RIGHT", VK_RIGHT},
    {"VK_DOWN", VK_DOWN},       {"VK_SNAPSHOT", VK_SNAPSHOT}, {"VK_INSERT", VK_INSERT},
    {"VK_DELETE", VK_DELETE},   {"VK_MULTIPLY", VK_MULTIPLY}, {"VK_ADD", VK_ADD},
    {"VK_SUBTRACT", VK_SUBTRACT}, {"VK_DECIMAL", VK_DECIMAL}, {"VK_DIVIDE", VK_DIVIDE},
    {"VK_NUMLOCK", VK_NUMLOCK}, {"VK_SCROLL", VK_SCROLL},   {"VK_LSHIFT", VK_LSHIFT},
    {"VK_RSHIFT", VK_RSHIFT},   {"VK_LCONTROL", VK_LCONTROL}, {"VK_RCONTROL", VK_RCONTROL},
    {"VK_LMENU", VK_LMENU},     {"VK_RMENU", VK_RMENU},
};

// A decimal number that fits an int; anything else (including a number too
// large for an int, which would otherwise wrap) is refused.
bool ParseNumber(const std::string& text, long& out) {
    // strtol on an empty string stops at the terminator and gives 0, so the test below would
    // accept it as a number.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno only on failure; a leftover ERANGE would refuse a good number.
    errno = 0;
    out = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0' && errno != ERANGE && out >= INT_MIN && out <= INT_MAX;
}

// VK_ names, VK_NUMPAD0..9, VK_F1..F24, a single letter or digit, or a code.
int ParseKey(const std::string& name) {
    for (const KeyName& k : kKeyNames)
        if (strcasecmp(name.c_str(), k.name) == 0) return k.code;
    long n;
    // The matched prefix guarantees nine characters, so substr cannot throw; a bare "VK_NUMPAD"
    // leaves an empty string, which ParseNumber refuses.
    if (strncasecmp(name.c_str(), "VK_NUMPAD", 9) == 0 && ParseNumber(name.substr(9), n) && n >= 0 && n <= 9)
        return VK_NUMPAD0 + static_cast<int>(n);
    // VK_F5 gives VK_F1 + 4.
    if (strncasecmp(name.c_str(), "VK_F", 4) == 0 && ParseNumber(name.substr(4), n) && n >= 1 && n <= 24)
        return VK_F1 + static_cast<int>(n) - 1;
    // Must come before the numeric code: "5" is the digit key with code 53, while "05" falls
    // through and gives code 5.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return std::toupper(static_cast<unsigned char>(name[0]));
    if (ParseNumber(name, n) && n > 0 && n < 256) return static_cast<int>(n);
    return -1;
}

// Expects a line without leading blanks. On failure why holds the reason and event may be half
// filled, so the caller must drop it.
bool ParseLine(const std::string& line, ScriptEvent& event, std::string& why) {
    std::istringstream in(line);
    std::string frameText, kind;
    std::vector<std::string> args;
    in >> frameText >> kind;
    // Keeps the spelling used in the line, because kind is lowercased below and the menu branch
    // searches the line for this word.
    const std::string kindWord = kind;
    for (std::string word; in >> word;) args.push_back(word);
    long frame;
    event.timed = !frameText.empty() && frameText[0] == '@';
    if (!ParseNumber(event.timed ? frameText.substr(1) : frameText, frame) || frame < 0) {
        why = event.timed ? "bad time \"" + frameText + "\" (@ and milliseconds)" : "bad frame number \"" + frameText + "\"";
        return false;
    }
    // Frames and milliseconds share this field, so one sort and one due test serve both queues.
    event.frame = static_cast<unsigned>(frame);
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    event.kind = kind;
    auto expect = [&](size_t count) {
        if (args.size() == count) return true;
        why = "\"" + kind + "\" takes " + std::to_string(count) + " argument(s)";
        return false;
    };
    if (kind == "keydown" || kind == "keyup") {
        if (!expect(1)) return false;
        event.a = ParseKey(args[0]);
        if (event.a < 0) {
            why = "unknown key \"" + args[0] + "\"";
            return false;
        }
        return true;
    }
    if (kind == "mousemove" || kind == "resize") {
        if (!expect(2)) return false;
        long x, y;
        // Negative mouse positions are accepted; a resize needs both sizes above zero.
        if (!ParseNumber(args[0], x) || !ParseNumber(args[1], y) || (kind == "resize" && (x <= 0 || y <= 0))) {
            why = "bad numbers for \"" + kind + "\"";
            return false;
        }
        event.a = static_cast<int>(x);
        event.b = static_cast<int>(y);
        return true;
    }
    if (kind == "mousedown" || kind == "mouseup") {
        if (!expect(1)) return false;
        long button;
        if (!ParseNumber(args[0], button) || button < 0 || button > 2) {
            why = "mouse button must be 0, 1 or 2";
            return false;
        }
        event.a = static_cast<int>(button);
        return true;
    }
    if (kind == "command") {
        if (!expect(1)) return false;
        long id;
        // The number has to fit the low 16 bits of the WM_COMMAND wParam that Apply builds.
        if (!ParseNumber(args[0], id) || id < 0 || id > 0xFFFF) {
            why = "a command is a number from 0 to 65535";
            return false;
        }
        event.a = static_cast<int>(id);
        return true;
    }
    if (kind == "menu") {
        // The path is the rest of the line: items may hold blanks.
        size_t at = line.find_first_not_of(" \t", line.find(kindWord) + kindWord.size());
        // "10 menu File/Save As" gives "File/Save As". The search finds the event word itself,
        // since the text before it is only a number, perhaps with @ or a sign.
        event.text = at == std::string::npos ? "" : line.substr(at);
        while (!event.text.empty() && std::isspace(static_cast<unsigned char>(event.text.back()))) event.text.pop_back();
        if (event.text.empty()) {
            why = "\"menu\" takes a path such as File/Exit";
            return false;
        }
        return true;
    }
    if (kind == "displaychange") {
        if (!expect(3)) return false;
        long w, h, bpp;
        if (!ParseNumber(args[0], w) || !ParseNumber(args[1], h) || !ParseNumber(args[2], bpp) || w < 1 ||
            h < 1 || w > 16384 || h > 16384 || bpp < 1 || bpp > 32) {
            why = "\"displaychange\" takes a width and height from 1 to 16384 and a depth from 1 to 32";
            return false;
        }
        event.a = static_cast<int>(w);
        event.b = static_cast<int>(h);
        event.c = static_cast<int>(bpp);
        return true;
    }
    if (kind == "minimize" || kind == "restore" || kind == "activate" || kind == "deactivate" || kind == "close")
        return expect(0);
    why = kind.empty() ? "missing event" : "unknown event \"" + kind + "\"";
    return false;
}

// Relies on ParseLine for lowercase kinds and checked arguments. A kind without a branch here does
// nothing, so a new one must be added in both functions.
void Apply(const ScriptEvent& e) {
    const std::string& k = e.kind;
    if (k == "keydown") SendKey(e.a, true);
    else if (k == "keyup") SendKey(e.a, false);
    else if (k == "mousemove") SendMouseMotion(e.a, e.b);
    else if (k == "mousedown" || k == "mouseup") SendMouseButton(e.a, k == "mousedown");
    else if (k == "minimize") SendMinimize();
    else if (k == "restore") SendRestore();
    else if (k == "activate") SendFocus(true);
    else if (k == "deactivate") SendFocus(false);
    else if (k == "close") SendClose();
    else if (k == "resize") SendResize(e.a, e.b);
    else if (k == "command") {
        // Posted, so the command waits in the queue until messages are dispatched; without a main
        // window the event is dropped.
        if (HWND main = MainWindow()) PostMessageA(main, WM_COMMAND, MAKEWPARAM(e.a, 0), 0);
    } else if (k == "menu") {
        // The path is looked up only now, against the menu as it stands, so a wrong one is
        // reported on stderr and the script goes on.
        UINT command = 0;
        std::string why;
        if (FindMenuPath(MainWindow(), e.text, command, why))
            PickMenuCommand(MainWindow(), command);
        else
            std::fprintf(stderr, "[input script] %s %u: menu %s: %s\n", e.timed ? "time" : "frame", e.frame,
                         e.text.c_str(), why.c_str());
    } else if (k == "displaychange") {
        SendDisplayChange(DisplayMode{e.a, e.b, e.c});
    }
}

}  // namespace

bool ParseInputScript(const std::string& text, std::string& error) {
    // Built aside, so a bad line leaves the current script untouched.
    Script parsed;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Blank and # lines are skipped but still counted, which keeps the line numbers in errors
        // true to the text.
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        ScriptEvent event;
        std::string why;
        if (!ParseLine(line.substr(start), event, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        (event.timed ? parsed.byTime : parsed.byFrame).events.push_back(event);
    }
    // ApplyDueScriptEvents stops at the first event still to come, so it needs this order.
    // Stability keeps a keydown and keyup of the same frame as written.
    for (EventList* list : {&parsed.byFrame, &parsed.byTime})
        std::stable_sort(list->events.begin(), list->events.end(),
                         [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    TheScript() = std::move(parsed);
    return true;
}

bool LoadInputScript(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open \"" + path + "\"";
        return false;
    }
    std::stringstream text;
    // An empty file leaves text empty and loads as a script without events, not as an error.
    text << file.rdbuf();
    return ParseInputScript(text.str(), error);
}

void ApplyDueScriptEvents() {
    Script& s = TheScript();
    // A call made while an event is being applied returns at once; otherwise later events would
    // run before the current one had finished.
    if (s.applying) return;
    s.applying = true;
    for (EventList* list : {&s.byFrame, &s.byTime}) {
        // Read once per queue, frames first. With now at 12, events for 5 and 12 run and one for
        // 13 waits.
        const unsigned now = list == &s.byTime ? ScriptMs() : ScriptFrames();
        while (!list->Exhausted() && list->events[list->next].frame <= now) {
            // Copied, and the cursor moved on, before Apply runs, so the event stays valid even if
            // the script is replaced or cleared meanwhile.
            ScriptEvent event = list->events[list->next++];
            Apply(event);
        }
    }
    s.applying = false;
}

bool ScriptExhausted() {
    const Script& s = TheScript();
    // False when no events were loaded, so this is not simply the opposite of ScriptEventsToCome.
    // It already turns true while the last event is being applied.
    return (!s.byFrame.events.empty() || !s.byTime.events.empty()) && s.byFrame.Exhausted() && s.byTime.Exhausted();
}

bool ScriptEventsToCome() {
    const Script& s = TheScript();
    return !s.byFrame.Exhausted() || !s.byTime.Exhausted();
}

// Also resets the cursors and the applying flag.
void ClearInputScript() { TheScript() = Script{}; }

}  // namespace zg::win
