/*
 * The callbacks write into one static TestApp before they run the test's hook, so a hook already
 * sees the current call and, in InitView, the new size.
 */
#include "test_app.h"

#include <algorithm>

static TestApp app;

TestApp& App() { return app; }
// Assigning a fresh object also drops the hooks and results, so a test sets its hooks after this;
// references from App() stay valid.
void ResetApp() { app = TestApp{}; }

int TestApp::Count(const std::string& name) const {
    return (int)std::count(calls.begin(), calls.end(), name);
}

void SetupApplication(HINSTANCE, HWND window, char* commandLine) {
    app.calls.push_back("SetupApplication");
    app.commandLine = commandLine ? commandLine : "";
    if (app.onSetup) app.onSetup(window);
}

void CloseApplication() { app.calls.push_back("CloseApplication"); }

LRESULT OnUserMessage(HWND, UINT message, WPARAM, LPARAM) {
    app.messages.push_back(message);
    return 0;
}

int InitView(IDirectDraw7*, IDirect3D7*, IDirect3DDevice7*, DWORD width, DWORD height) {
    app.calls.push_back("InitView");
    app.viewWidth = width;
    app.viewHeight = height;
    if (app.onInitView) app.onInitView();
    return app.initViewResult;
}

void FreeView() { app.calls.push_back("FreeView"); }

int RenderScene(IDirect3DDevice7*) {
    app.calls.push_back("RenderScene");
    if (app.onRenderScene) app.onRenderScene();
    return app.renderSceneResult;
}
