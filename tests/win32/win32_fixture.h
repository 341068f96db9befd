// Each test runs on a fresh scripted host and a layer with no classes, windows or keys.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/scripted_host.h"
#include "platform/win32/platform_state.h"

struct ProcCall {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int procedure;  // which of the two recording procedures ran
};

// Window procedures cannot carry state, so the calls go to one list the fixture clears.
inline std::vector<ProcCall> procCalls;

inline LRESULT CALLBACK firstProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    procCalls.push_back({hwnd, message, wParam, lParam, 1});
    return message == WM_CLOSE ? 1 : DefWindowProcA(hwnd, message, wParam, lParam);
}

inline LRESULT CALLBACK secondProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    procCalls.push_back({hwnd, message, wParam, lParam, 2});
    return 7;
}

class Win32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        win32::resetPlatformState();
        procCalls.clear();
        host::setCurrent(&host);
    }
    void TearDown() override {
        host::setCurrent(nullptr);
        win32::resetPlatformState();
    }

    HWND makeWindow(const char* className, WNDPROC proc) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = className;
        RegisterClassA(&wc);
        return CreateWindowExA(0, className, "test", WS_VISIBLE | WS_SYSMENU, CW_USEDEFAULT,
                               CW_USEDEFAULT, 200, 200, nullptr, nullptr, nullptr, nullptr);
    }

    host::ScriptedHost host;
};
