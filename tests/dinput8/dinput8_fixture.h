// Each test runs on a fresh scripted host, with helpers for the program's creation pattern.
#pragma once

#include <dinput.h>

#include <gtest/gtest.h>

#include "platform/host/scripted_host.h"

class DirectInputTest : public ::testing::Test {
  protected:
    // The host has to be current before a test creates any DirectInput object.
    void SetUp() override { host::setCurrent(&host); }
    void TearDown() override {
        // Both interfaces are released while the host is still current. The host pointer is
        // cleared last, so it does not outlive the member it points to.
        if (device) device->Release();
        if (directInput) directInput->Release();
        host::setCurrent(nullptr);
    }

    void create() {
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                     reinterpret_cast<void**>(&directInput), nullptr),
                  DI_OK);
        ASSERT_NE(directInput, nullptr);
    }

    // The first controller as enumeration offers it, made ready to read.
    void openFirstController() {
        // A test must attach a controller first. With none, the callback does not run, first stays
        // zeroed and CreateDevice gets an empty GUID.
        create();
        DIDEVICEINSTANCEA first{};
        directInput->EnumDevices(
            DI8DEVCLASS_GAMECTRL,
            [](LPCDIDEVICEINSTANCEA instance, LPVOID context) -> BOOL {
                *static_cast<DIDEVICEINSTANCEA*>(context) = *instance;
                // Stopping here keeps a later controller from overwriting the first.
                return DIENUM_STOP;
            },
            &first, DIEDFL_ATTACHEDONLY);
        ASSERT_EQ(directInput->CreateDevice(first.guidInstance, &device, nullptr), DI_OK);
        // The format has to be set before Acquire, which fails without one.
        ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick), DI_OK);
        ASSERT_EQ(device->Acquire(), DI_OK);
    }

    host::ScriptedHost host;
    // References owned by the fixture. A test that releases one itself must null it.
    IDirectInput8A* directInput = nullptr;
    IDirectInputDevice8A* device = nullptr;
};
