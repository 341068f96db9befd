// The program's entry: start-up in its fixed order, the message loop, and shutdown.
#include <windows.h>

#include "app/frame_loop.h"
#include "app/input.h"
#include "app/win_main.h"
#include "game/screen.h"
#include "render/graphics.h"
#include "render/program_font.h"

namespace {

constexpr char kClassName[] = "BASE";
constexpr char kWindowTitle[] = "Zantoria";

}  // namespace

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // The window is not destroyed: it stays until the process has released and returned.
        quitRequested = 1;
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!initDirect3D()) return 0;
    quitRequested = 0;

    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = nullptr;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);

    // The fixed frame on both sides and the caption once, so the client area is the game's
    // kClientWidth x kClientHeight.
    const int frameWidth = GetSystemMetrics(SM_CXDLGFRAME);
    const int frameHeight = GetSystemMetrics(SM_CYDLGFRAME);
    const int captionHeight = GetSystemMetrics(SM_CYCAPTION);
    const int width = kClientWidth + 2 * frameWidth;
    const int height = kClientHeight + 2 * frameHeight + captionHeight;
    mainWindow = CreateWindowExA(0, kClassName, kWindowTitle,
                                 WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                                 CW_USEDEFAULT, width, height, nullptr, nullptr, instance, nullptr);

    if (!initDevice(mainWindow)) return 0;
    loadTextures();
    createFont(kProgramFontHeight);
    initJoystick(instance);

    // One message or one frame per pass; a frame runs only when no message waits.
    MSG message;
    while (quitRequested == 0) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            tickFrame();
        }
    }

    releaseGraphics();
    releaseInput();
    return 0;
}
