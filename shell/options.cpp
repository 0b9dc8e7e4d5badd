// The shell's options: the named default variables the application sets
// through GantryConfigure, and the switches and KEY=value words of the
// command line.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "shell/enumeration.h"
#include "shell/shell.h"

// Words are separated by any run of blanks and dashes.
static const char* const kWordDelimiters = " -";

// ---- Small helpers ---------------------------------------------------------------

// Copies at most size - 1 characters and always terminates.
static void CopyText(char* out, size_t size, const char* text) {
    size_t length = std::strlen(text);
    if (length >= size) length = size - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

static void UpperCase(char* text) {
    for (; *text; ++text) *text = (char)std::toupper((unsigned char)*text);
}

// Reads a decimal integer the way "%d" does: optional sign, at least one
// digit, anything after the digits ignored. False when it does not read or
// does not fit an int.
static bool ReadNumber(const char* text, int* out) {
    const char* digits = text;
    if (*digits == '+' || *digits == '-') ++digits;
    if (!std::isdigit((unsigned char)*digits)) return false;
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    *out = (int)value;
    return true;
}

// True when word begins with keyword (compared without regard to case); the
// value is then the rest of the word.
static bool KeywordValue(const char* word, const char* keyword, const char** value) {
    size_t length = std::strlen(keyword);
    if (strncasecmp(word, keyword, length) != 0) return false;
    *value = word + length;
    return true;
}

// The display mode of the selected driver with that size and depth, when the
// driver has one; otherwise modeIndex stays as it is.
static void SelectModeIfPresent(DWORD width, DWORD height, DWORD bpp) {
    int mode = GtyFindDisplayMode(Shell.driverIndex, width, height, bpp);
    if (mode >= 0) Shell.modeIndex = mode;
}

// ---- Named variables -------------------------------------------------------------

static void LookUpDefaultScreenMode() {
    if (Shell.defaultScreenWidth == 0 || Shell.defaultScreenHeight == 0) return;
    DWORD bpp = Shell.defaultScreenBpp ? Shell.defaultScreenBpp : Shell.desktopBpp;
    SelectModeIfPresent(Shell.defaultScreenWidth, Shell.defaultScreenHeight, bpp);
}

static DWORD ClampSize(DWORD value, DWORD minimum, DWORD maximum) {
    if (value > maximum) value = maximum;
    if (value < minimum) value = minimum;
    return value;
}

bool GtySetNamedVariable(const char* name, DWORD_PTR value) {
    if (std::strcmp(name, "_DefaultPausedMessage") == 0) {
        const char* text = (const char*)value;
        if (text) CopyText(Shell.pausedMessage, GANTRY_PAUSED_MESSAGE_SIZE - 1, text);
    } else if (std::strcmp(name, "_DefaultClearColor") == 0) {
        Shell.clearColour = (DWORD)value;
    } else if (std::strcmp(name, "_DefaultWindowWidth") == 0) {
        Shell.windowWidth = ClampSize((DWORD)value, Shell.minWindowWidth, Shell.maxWindowWidth);
        Shell.windowSizeSet = 1;
    } else if (std::strcmp(name, "_DefaultWindowHeight") == 0) {
        Shell.windowHeight = ClampSize((DWORD)value, Shell.minWindowHeight, Shell.maxWindowHeight);
        Shell.windowSizeSet = 1;
    } else if (std::strcmp(name, "_DefaultScreenWidth") == 0) {
        Shell.defaultScreenWidth = (DWORD)value;
        LookUpDefaultScreenMode();
    } else if (std::strcmp(name, "_DefaultScreenHeight") == 0) {
        Shell.defaultScreenHeight = (DWORD)value;
        LookUpDefaultScreenMode();
    } else if (std::strcmp(name, "_DefaultScreenBPP") == 0) {
        if (value == 16 || value == 24 || value == 32) Shell.defaultScreenBpp = (DWORD)value;
        LookUpDefaultScreenMode();
    } else {
        return false;
    }
    return true;
}

// ---- Command line: the words ---------------------------------------------------------

// The switches, each a whole word.
struct ShellSwitch {
    const char* word;
    void (*apply)();
};

static const ShellSwitch kSwitches[] = {
    {"AUTOKILL", [] { Shell.autoKill = 1; }},
    {"FULLSCREEN", [] { Shell.flags |= GANTRY_FULLSCREEN; }},
    {"SECONDARY", [] { Shell.flags |= GANTRY_SECONDARY; }},
    {"NOMEMORYCHECK", [] { Shell.flags |= GANTRY_NO_MEMORY_CHECK; }},
    {"RGBDEVICE", [] { Shell.flags = (Shell.flags & ~GANTRY_REF_DEVICE) | GANTRY_RGB_DEVICE; }},
    {"REFDEVICE", [] { Shell.flags |= GANTRY_REF_DEVICE; }},
};

// The KEY=value options whose value is a number.
struct NumberOption {
    const char* keyword;
    void (*apply)(int value);
};

static const DWORD kBufferingLocks = GANTRY_SINGLE_BUFFER_ONLY | GANTRY_DOUBLE_BUFFER_ONLY |
                                     GANTRY_TRIPLE_BUFFER_ONLY | GANTRY_NO_SINGLE_BUFFER |
                                     GANTRY_NO_TRIPLE_BUFFER;

static const NumberOption kNumberOptions[] = {
    {"BUFFER=",
     [](int n) {
         if (n < 1 || n > 3) return;
         Shell.bufferingMode = n;
         Shell.flags &= ~kBufferingLocks;
     }},
    {"DEPTH=",
     [](int n) {
         if (n == 16 || n == 24 || n == 32) Shell.requestedZDepth = n;
     }},
    {"STENCIL=",
     [](int n) {
         if (n == 1 || n == 2 || n == 4 || n == 8) Shell.requestedStencilDepth = n;
     }},
    {"WIDTH=", [](int n) { Shell.commandWidth = (DWORD)n; }},
    {"HEIGHT=", [](int n) { Shell.commandHeight = (DWORD)n; }},
    {"BPP=", [](int n) { Shell.commandBpp = (n == 16 || n == 24 || n == 32) ? (DWORD)n : 0; }},
    {"CAPTURE=", [](int n) { Shell.captureFrame = n; }},
    {"AUTOKILL_TIME=",
     [](int n) {
         Shell.autoKill = 1;
         Shell.autoKillFrames = n;
     }},
    {"SETTING=", [](int n) { Shell.setting = n; }},
};

static const char* const kCaptureDirKeyword = "CAPTURE_DIR=";

// The path of a CAPTURE_DIR= value: the value itself, or the text after an
// opening double quote up to the next one (or the end).
static void CapturePath(const char* value, char* path, size_t size) {
    if (*value != '"') {
        CopyText(path, size, value);
        return;
    }
    ++value;
    const char* end = std::strchr(value, '"');
    size_t length = end ? (size_t)(end - value) : std::strlen(value);
    if (length >= size) length = size - 1;
    std::memcpy(path, value, length);
    path[length] = '\0';
}

// The capture directory is the path with one separator appended. A path too
// long for the buffer is cut so that the separator still fits.
static void SetCaptureDirectory(const char* value) {
    char path[GANTRY_CAPTURE_DIRECTORY_SIZE - 1];
    CapturePath(value, path, sizeof path);
    std::snprintf(Shell.captureDirectory, GANTRY_CAPTURE_DIRECTORY_SIZE, "%s/", path);
}

static void ApplyWord(const char* word) {
    for (const ShellSwitch& entry : kSwitches) {
        if (strcasecmp(word, entry.word) == 0) {
            entry.apply();
            return;
        }
    }
    const char* value = nullptr;
    if (KeywordValue(word, kCaptureDirKeyword, &value)) {
        SetCaptureDirectory(value);
        return;
    }
    for (const NumberOption& option : kNumberOptions) {
        if (KeywordValue(word, option.keyword, &value)) {
            int number = 0;
            if (ReadNumber(value, &number)) option.apply(number);
            return;
        }
    }
}

static void ApplyCommandSize() {
    if (Shell.flags & (GANTRY_FULLSCREEN | GANTRY_FULLSCREEN_ONLY)) {
        if (Shell.commandWidth && Shell.commandHeight)
            SelectModeIfPresent(Shell.commandWidth, Shell.commandHeight,
                                Shell.commandBpp ? Shell.commandBpp : 16);
        return;
    }
    if (Shell.commandWidth) Shell.windowWidth = Shell.commandWidth;
    if (Shell.commandHeight) Shell.windowHeight = Shell.commandHeight;
    Shell.windowSizeSet = 1;
}

void GtyParseCommandLine(char* commandLine) {
    if (commandLine) {
        char* state = nullptr;
        for (char* word = strtok_r(commandLine, kWordDelimiters, &state); word;
             word = strtok_r(nullptr, kWordDelimiters, &state))
            ApplyWord(word);
    }
    ApplyCommandSize();
}

// ---- Command line: the application's copy ---------------------------------------------

void GtyRemoveOption(char* copy, const char* text) {
    char* found = std::strstr(copy, text);
    if (!found) return;
    size_t removed = std::strlen(text);
    // The character after the text goes too (normally the blank before the
    // next word), unless the text ends the line.
    if (found[removed] != '\0') ++removed;
    std::memmove(found, found + removed, std::strlen(found + removed) + 1);
}

// The text that stands for one word of the shell in the application's copy,
// or false when the word is not one the shell removes.
static bool RemovableText(const char* word, char* text, size_t size) {
    static const char* const kRemovedSwitches[] = {"AUTOKILL",  "FULLSCREEN", "SECONDARY",
                                                   "NOMEMORYCHECK", "RGBDEVICE", "REFDEVICE"};
    static const char* const kRemovedKeywords[] = {"WIDTH=",   "HEIGHT=",        "BPP=",
                                                   "CAPTURE=", "AUTOKILL_TIME=", "SETTING="};
    for (const char* name : kRemovedSwitches) {
        if (std::strcmp(word, name) == 0) {
            std::snprintf(text, size, "-%s", name);
            return true;
        }
    }
    const char* value = nullptr;
    if (KeywordValue(word, kCaptureDirKeyword, &value)) {
        if (*value == '"') {
            char path[GANTRY_COMMAND_LINE_SIZE];
            CapturePath(value, path, sizeof path);
            std::snprintf(text, size, "-%s%c%s%c", kCaptureDirKeyword, '"', path, '"');
        } else {
            std::snprintf(text, size, "-%s%s", kCaptureDirKeyword, value);
        }
        return true;
    }
    for (const char* keyword : kRemovedKeywords) {
        if (KeywordValue(word, keyword, &value)) {
            std::snprintf(text, size, "-%s%s", keyword, value);
            return true;
        }
    }
    return false;
}

void GtyStripShellOptions(const char* commandLine, char* copy) {
    CopyText(copy, GANTRY_COMMAND_LINE_SIZE, commandLine ? commandLine : "");
    UpperCase(copy);

    char words[GANTRY_COMMAND_LINE_SIZE];
    CopyText(words, sizeof words, copy);
    char* state = nullptr;
    for (char* word = strtok_r(words, kWordDelimiters, &state); word;
         word = strtok_r(nullptr, kWordDelimiters, &state)) {
        char text[GANTRY_COMMAND_LINE_SIZE + 32];
        if (RemovableText(word, text, sizeof text)) GtyRemoveOption(copy, text);
    }
}
