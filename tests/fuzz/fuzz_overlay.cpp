// The overlay's text: KovLettraPrint and the text windows' printing, with
// fuzzed text passed through "%s" and fuzzed numbers of fixed types for the
// place, the size, the colours, the window's columns and rows and its fit
// mode. Everything is drawn on the software device inside a scene.
#include <cstdint>
#include <string>

#include "fuzz_rig.h"
#include "overlay/lettra.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzrig::Devices devices = [] {
        fuzzrig::Devices d = fuzzrig::MakeDevices(false);
        if (!KovLettraSetTextures(d.device, d.directDraw, 64, 64)) std::abort();
        return d;
    }();
    fuzzrig::Input input(data, size);
    const float x = input.Take<float>();
    const float y = input.Take<float>();
    const float textSize = input.Take<float>();
    const D3DCOLOR colour = input.Take<D3DCOLOR>();
    const unsigned columns = input.Take<uint8_t>();
    const unsigned rows = input.Take<uint8_t>();
    const int fitMode = input.Take<int8_t>();
    const unsigned windowFlags = input.Take<uint8_t>();
    const std::string title = input.Text(64);
    const std::string right = input.Text(64);
    const std::string text = input.Rest();

    devices.device->BeginScene();
    KovLettraPrint(x, y, textSize, colour, "%s", text.c_str());
    KovLettraPrint(y, x, -textSize, ~colour, "%d %s %.3f", static_cast<int>(columns) - 128, title.c_str(),
                   static_cast<double>(textSize));
    const int window = KovLettraCreateWindow(columns, rows);
    if (window > 0) {
        KovLettraSetWindowFlags(window, windowFlags);
        KovLettraSetWindow(window, colour, ~colour, textSize, x, y, y, x);
        KovLettraSetWindowTitle(window, colour, textSize, colour, title.c_str(), ~colour, right.c_str());
        KovLettraWindowPrintf(window, "%s", text.c_str());
        KovLettraWindowPrintf(window, "%u:%s\n", rows, title.c_str());
        KovLettraFitWindow(window, fitMode);
        KovLettraDisplayWindow(window);
        KovLettraDeleteWindow(window);
    }
    const int textWindow = KovLettraCreateTextWindow(x, y, columns, title.c_str(), text.c_str());
    if (textWindow > 0) {
        KovLettraDisplayWindow(textWindow);
        KovLettraDeleteWindow(textWindow);
    }
    devices.device->EndScene();
    return 0;
}
