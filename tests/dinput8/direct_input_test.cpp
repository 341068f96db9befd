/*
 * Tests creating the DirectInput object, enumerating controllers and creating devices from what is
 * enumerated, all against a scripted host. Tests attach controllers to the host, create the object
 * and collect what the callbacks are offered. One test plays the program's own callback, which
 * creates a device while the enumeration is still running. Where a call returns an object, the out
 * pointer often starts with a stale value, so that a null afterwards proves the failing call
 * cleared it.
 */
#include <dinput.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dinput8_fixture.h"

namespace {

// One creation call and its expected result. When outer is set, a pointer other than null is
// passed as the aggregating object.
struct CreateCase {
    const char* name;
    DWORD version;
    const GUID* iid;
    bool outer;
    HRESULT expected;
};

TEST_F(DirectInputTest, CreationChecksVersionInterfaceAndAggregation) {
    IUnknown* someOuter = nullptr;
    // A version below 0x0800 gives the beta error and one above it the old error. Each failing row
    // differs from the first in one argument only.
    const CreateCase cases[] = {
        {"the program's call", 0x0800, &IID_IDirectInput8A, false, DI_OK},
        {"DirectInput 7", 0x0700, &IID_IDirectInput8A, false, DIERR_BETADIRECTINPUTVERSION},
        {"a newer version", 0x0900, &IID_IDirectInput8A, false, DIERR_OLDDIRECTINPUTVERSION},
        {"the wide interface", 0x0800, &IID_IDirectInput8W, false, DIERR_NOINTERFACE},
        {"a device interface", 0x0800, &IID_IDirectInputDevice8A, false, DIERR_NOINTERFACE},
        {"aggregation", 0x0800, &IID_IDirectInput8A, true, DIERR_NOAGGREGATION},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The address of someOuter serves twice: as the stale value here and as the outer object
        // below. It is no real object, so the call must refuse it without using it.
        void* out = &someOuter;  // a stale value the call must clear
        HRESULT hr =
            DirectInput8Create(nullptr, c.version, *c.iid, &out,
                               c.outer ? reinterpret_cast<IUnknown*>(&someOuter) : nullptr);
        EXPECT_EQ(hr, c.expected);
        if (SUCCEEDED(hr)) {
            ASSERT_NE(out, nullptr);
            // A count of zero shows that creation hands out exactly one reference.
            EXPECT_EQ(static_cast<IDirectInput8A*>(out)->Release(), 0u);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    // Outside the table because its rows all pass a place for the result.
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, nullptr, nullptr),
              DIERR_INVALIDPARAM);
}

TEST_F(DirectInputTest, CreationFailsWhereTheHostHasNoInput) {
    // With a controller attached, the failure can come only from the host having no input.
    host.attachController(1, "pad");
    host.setInputAvailable(false);
    void* out = &host;
    EXPECT_TRUE(FAILED(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr)));
    EXPECT_EQ(out, nullptr);
    // The second case has no current host at all. TearDown clears it again, which does no harm.
    host::setCurrent(nullptr);
    out = &host;
    EXPECT_TRUE(FAILED(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr)));
    EXPECT_EQ(out, nullptr);
}

// Collects copies of the offered entries. The default stopAfter is far above the number of
// controllers attached here, so the enumeration then runs to its end.
struct Offered {
    std::vector<DIDEVICEINSTANCEA> devices;
    size_t stopAfter = 1000;
};

BOOL CALLBACK collect(LPCDIDEVICEINSTANCEA instance, LPVOID context) {
    auto* offered = static_cast<Offered*>(context);
    // The entry is copied because the pointer is good only during the callback.
    offered->devices.push_back(*instance);
    // The count is compared after the entry is added, so stopAfter = 2 collects two entries and
    // not three.
    return offered->devices.size() >= offered->stopAfter ? DIENUM_STOP : DIENUM_CONTINUE;
}

TEST_F(DirectInputTest, NoControllerMeansNoCallback) {
    create();
    Offered offered;
    // An empty enumeration is still a success.
    EXPECT_EQ(
        directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &offered, DIEDFL_ATTACHEDONLY),
        DI_OK);
    EXPECT_TRUE(offered.devices.empty());
}

TEST_F(DirectInputTest, ControllersAreOfferedInOrderWithTheirNames) {
    // The higher id is attached first, so the order checked below is that of attachment and not of
    // the ids.
    host.attachController(7, "First Pad");
    host.attachController(3, "Second Pad");
    create();
    Offered offered;
    ASSERT_EQ(
        directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &offered, DIEDFL_ATTACHEDONLY),
        DI_OK);
    ASSERT_EQ(offered.devices.size(), 2u);
    EXPECT_EQ(offered.devices[0].dwSize, sizeof(DIDEVICEINSTANCEA));
    EXPECT_STREQ(offered.devices[0].tszInstanceName, "First Pad");
    EXPECT_STREQ(offered.devices[0].tszProductName, "First Pad");
    EXPECT_STREQ(offered.devices[1].tszInstanceName, "Second Pad");
    // The low byte of dwDevType is the device type; the bits above it hold the subtype and flags.
    EXPECT_EQ(offered.devices[0].dwDevType & 0xFF, static_cast<DWORD>(DI8DEVTYPE_GAMEPAD));
    // CreateDevice picks a controller by this GUID, so two controllers must not share one.
    EXPECT_FALSE(offered.devices[0].guidInstance == offered.devices[1].guidInstance);

    // The same controllers under "every device", none under the keyboard class.
    Offered all;
    directInput->EnumDevices(DI8DEVCLASS_ALL, collect, &all, DIEDFL_ALLDEVICES);
    EXPECT_EQ(all.devices.size(), 2u);
    Offered keyboards;
    directInput->EnumDevices(DI8DEVCLASS_KEYBOARD, collect, &keyboards, DIEDFL_ATTACHEDONLY);
    EXPECT_TRUE(keyboards.devices.empty());
    // A missing callback is an error even with controllers attached.
    EXPECT_EQ(directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, nullptr, nullptr, 0),
              DIERR_INVALIDPARAM);
}

TEST_F(DirectInputTest, StopEndsTheEnumeration) {
    host.attachController(1, "a");
    host.attachController(2, "b");
    host.attachController(3, "c");
    create();
    Offered offered;
    // Three controllers are attached, so a result of two shows that the stop was obeyed.
    offered.stopAfter = 2;
    directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &offered, DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(offered.devices.size(), 2u);
}

// The program's callback: create the offered device, go on to the next one if that fails.
struct Program {
    // The context passed through EnumDevices. A joystick left here by the callback is a reference
    // the test has to take over.
    IDirectInput8A* directInput;
    IDirectInputDevice8A* joystick = nullptr;
    host::ScriptedHost* host;
    int offers = 0;
};

BOOL CALLBACK createOffered(LPCDIDEVICEINSTANCEA instance, LPVOID context) {
    auto* program = static_cast<Program*>(context);
    // The count goes up before the check, so the removal happens on the first offer only. Id 10 is
    // the one the test attaches first. The host's list changes during the enumeration, which must
    // carry on regardless.
    ++program->offers;
    // The first controller is pulled out just as it is offered.
    if (program->offers == 1) program->host->detachController(10);
    if (FAILED(program->directInput->CreateDevice(instance->guidInstance, &program->joystick,
                                                  nullptr)))
        return DIENUM_CONTINUE;
    return DIENUM_STOP;
}

TEST_F(DirectInputTest, TheFirstCreatableControllerIsTaken) {
    host.attachController(10, "gone");
    host.attachController(20, "stays");
    host.attachController(30, "never offered");
    create();
    // Offer 1 is controller 10, already gone, so CreateDevice fails and the callback continues.
    // Offer 2 is controller 20, which succeeds and stops, so 30 is not reached and offers ends at
    // 2.
    Program program{directInput, nullptr, &host};
    ASSERT_EQ(directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, createOffered, &program,
                                       DIEDFL_ATTACHEDONLY),
              DI_OK);
    EXPECT_EQ(program.offers, 2);
    ASSERT_NE(program.joystick, nullptr);
    // Gives the reference to the fixture, whose TearDown releases it.
    device = program.joystick;

    // It is the second controller that the device reads.
    host::ControllerState state;
    state.x = 0;
    host.setControllerState(20, state);
    ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick), DI_OK);
    ASSERT_EQ(device->Acquire(), DI_OK);
    DIJOYSTATE js{};
    // A value other than the expected 0, so the read has to overwrite it.
    js.lX = 1234;
    ASSERT_EQ(device->GetDeviceState(sizeof js, &js), DI_OK);
    EXPECT_EQ(js.lX, 0);
}

TEST_F(DirectInputTest, UnknownDevicesAreNotRegistered) {
    host.attachController(5, "pad");
    create();
    // A stale pointer, used only to show that the failing call clears it.
    IDirectInputDevice8A* out = reinterpret_cast<IDirectInputDevice8A*>(this);
    GUID made_up = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0, 0}};
    EXPECT_EQ(directInput->CreateDevice(made_up, &out, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(out, nullptr);
    // The GUID is unknown here too, yet the missing out pointer decides the error.
    EXPECT_EQ(directInput->CreateDevice(made_up, nullptr, nullptr), DIERR_INVALIDPARAM);
}

TEST_F(DirectInputTest, ObjectCountsReferencesAndAnswersItsInterfaces) {
    create();
    // The count starts at 1. AddRef makes it 2 and the successful query 3, then Release gives 2.
    // The failed query adds nothing, so the next Release gives 1, and TearDown drops that last
    // one.
    EXPECT_EQ(directInput->AddRef(), 2u);
    void* same = nullptr;
    EXPECT_EQ(directInput->QueryInterface(IID_IDirectInput8A, &same), S_OK);
    EXPECT_EQ(same, directInput);
    EXPECT_EQ(directInput->Release(), 2u);
    EXPECT_EQ(directInput->QueryInterface(IID_IDirectInputDevice8A, &same), E_NOINTERFACE);
    EXPECT_EQ(same, nullptr);
    EXPECT_EQ(directInput->Release(), 1u);
}

}  // namespace
