/*
 * Tests a joystick device from its data format through acquiring, reading, losing and regaining
 * its controller. The tests script the controller's state on the host, read it back through Poll
 * and GetDeviceState and compare the buffer. Buffers are filled with a pattern first, which shows
 * whether a call wrote to them. The central rule is that a lost controller is reported as released
 * once; after that, failing reads leave the buffer alone until the same controller returns or the
 * program acquires it again.
 */
#include <dinput.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "dinput8_fixture.h"

namespace {

// Sets both axes and the first button; the rest keeps the defaults of ControllerState.
host::ControllerState stateOf(int32_t x, int32_t y, uint8_t button0) {
    host::ControllerState s;
    s.x = x;
    s.y = y;
    s.buttons[0] = button0;
    return s;
}

TEST_F(DirectInputTest, JoystickFormatIsTheEightyByteState) {
    // Eight 4-byte axis and slider values, four 4-byte hats and 32 button bytes: 32 + 16 + 32 =
    // 80.
    EXPECT_EQ(sizeof(DIJOYSTATE), 80u);
    EXPECT_EQ(c_dfDIJoystick.dwDataSize, 80u);
    EXPECT_EQ(c_dfDIJoystick.dwFlags & DIDF_ABSAXIS, static_cast<DWORD>(DIDF_ABSAXIS));
    // Every object of the format lies inside the state.
    ASSERT_NE(c_dfDIJoystick.rgodf, nullptr);
    for (DWORD i = 0; i < c_dfDIJoystick.dwNumObjs; ++i)
        EXPECT_LT(c_dfDIJoystick.rgodf[i].dwOfs, 80u);
}

TEST_F(DirectInputTest, StateReadsAxesAndButtons) {
    host.attachController(4, "pad");
    openFirstController();
    struct Case {
        // The state given to the host, then what the read must return for it.
        host::ControllerState in;
        LONG x, y;
        BYTE button0;
    };
    // Axes run from 0 to 65535 with 32767 as the centre, so -5 becomes 0 and 70000 becomes 65535.
    // The button byte passes through as it is: 0x81 is not reduced to 0x80.
    const Case cases[] = {
        {stateOf(32767, 32767, 0), 32767, 32767, 0}, {stateOf(0, 65535, 0x80), 0, 65535, 0x80},
        {stateOf(65535, 0, 0x80), 65535, 0, 0x80},   {stateOf(65534, 1, 0x81), 65534, 1, 0x81},
        {stateOf(-5, 70000, 0), 0, 65535, 0},  // a host value out of range is held to the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y);
        host.setControllerState(4, c.in);
        ASSERT_TRUE(SUCCEEDED(device->Poll()));
        DIJOYSTATE js;
        // The pattern matches none of the expected values, so each field checked below must have
        // been written by the read.
        std::memset(&js, 0xAB, sizeof js);
        ASSERT_EQ(device->GetDeviceState(sizeof js, &js), DI_OK);
        EXPECT_EQ(js.lX, c.x);
        EXPECT_EQ(js.lY, c.y);
        EXPECT_EQ(js.rgbButtons[0], c.button0);
        EXPECT_EQ(js.rgbButtons[1], 0);
        EXPECT_EQ(js.rgdwPOV[0], 0xFFFFFFFFu) << "no hat: centred";
    }
}

TEST_F(DirectInputTest, FailedReadsLeaveTheStateAsItWas) {
    host.attachController(4, "pad");
    openFirstController();
    DIJOYSTATE before;
    // One pattern for both buffers, so a single memcmp after a failure covers all 80 bytes.
    std::memset(&before, 0x5A, sizeof before);
    DIJOYSTATE js = before;

    // A size other than the joystick format's.
    EXPECT_EQ(device->GetDeviceState(sizeof js - 4, &js), DIERR_INVALIDPARAM);
    // A larger size is refused as well: it has to match the format exactly.
    EXPECT_EQ(device->GetDeviceState(272, &js), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->GetDeviceState(sizeof js, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(std::memcmp(&js, &before, sizeof js), 0);

    // Not acquired.
    EXPECT_EQ(device->Unacquire(), DI_OK);
    EXPECT_EQ(device->GetDeviceState(sizeof js, &js), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(std::memcmp(&js, &before, sizeof js), 0);
    // The next part needs an acquired device when the controller goes away.
    ASSERT_EQ(device->Acquire(), DI_OK);

    // Detached, the device can no longer be acquired.
    host.detachController(4);
    // Nothing has polled or read since the removal, so the device still counts as acquired and
    // Unacquire has something to do.
    EXPECT_EQ(device->Unacquire(), DI_OK);
    EXPECT_EQ(device->Acquire(), DIERR_UNPLUGGED);
    // The program gave the device up itself, so this read does not write the released state.
    EXPECT_EQ(device->GetDeviceState(sizeof js, &js), DIERR_NOTACQUIRED);
    EXPECT_EQ(std::memcmp(&js, &before, sizeof js), 0);
}

// What a caller that keeps the buffer of its last read sees while its controller is away.
struct DetachCase {
    const char* name;
    // Chooses which call meets the loss first. Either way the next read must write the released
    // state.
    bool pollFirst;  // the loss is noticed by Poll before the state is read
};

void PrintTo(const DetachCase& c, std::ostream* os) {
    *os << c.name;
}

class DetachedController : public DirectInputTest,
                           public ::testing::WithParamInterface<DetachCase> {};

TEST_P(DetachedController, ReadsAsReleasedUntilTheSameControllerIsBack) {
    host.attachController(4, "pad");
    openFirstController();
    // A full axis and a pressed button, so a buffer left as it was could not pass for a released
    // one.
    host.setControllerState(4, stateOf(65535, 0, 0x80));
    DIJOYSTATE js;
    ASSERT_EQ(device->GetDeviceState(sizeof js, &js), DI_OK);
    ASSERT_EQ(js.lX, 65535);

    host.detachController(4);
    if (GetParam().pollFirst) {
        EXPECT_EQ(device->Poll(), DIERR_INPUTLOST);
    }
    // Only failure is checked, as both cases share this line and the error may depend on whether
    // Poll has already reported the loss.
    EXPECT_TRUE(FAILED(device->GetDeviceState(sizeof js, &js)));
    // The failed read still writes the buffer: centred axes, no buttons and a centred hat. A
    // caller that ignores the error therefore does not see a button held down.
    EXPECT_EQ(js.lX, 32767);
    EXPECT_EQ(js.lY, 32767);
    for (BYTE b : js.rgbButtons) EXPECT_EQ(b, 0);
    EXPECT_EQ(js.rgdwPOV[0], 0xFFFFFFFFu);

    // Later failures leave the buffer alone: it is the caller's again.
    DIJOYSTATE scribbled;
    std::memset(&scribbled, 0x5A, sizeof scribbled);
    js = scribbled;
    // The loss has been reported by now, so Poll gives the plain error for a device that is not
    // acquired.
    EXPECT_EQ(device->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->GetDeviceState(sizeof js, &js), DIERR_NOTACQUIRED);
    EXPECT_EQ(std::memcmp(&js, &scribbled, sizeof js), 0);

    // The same controller back: read again without a new Acquire.
    host.attachController(4, "pad");
    host.setControllerState(4, stateOf(0, 65535, 0x80));
    if (GetParam().pollFirst) {
        EXPECT_TRUE(SUCCEEDED(device->Poll()));
    }
    ASSERT_EQ(device->GetDeviceState(sizeof js, &js), DI_OK);
    EXPECT_EQ(js.lX, 0);
    EXPECT_EQ(js.lY, 65535);
    EXPECT_EQ(js.rgbButtons[0], 0x80);
    // No effect means the device was already acquired, so the read above took the controller back
    // by itself.
    EXPECT_EQ(device->Acquire(), DI_NOEFFECT) << "acquired again";

    // Away a second time: released again.
    host.detachController(4);
    if (GetParam().pollFirst) {
        EXPECT_EQ(device->Poll(), DIERR_INPUTLOST);
    }
    // The return of the controller must rearm the released report, or this read would leave the
    // button pressed.
    EXPECT_TRUE(FAILED(device->GetDeviceState(sizeof js, &js)));
    EXPECT_EQ(js.lX, 32767);
    EXPECT_EQ(js.rgbButtons[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DetachedController,
                         ::testing::Values(DetachCase{"read_first", false},
                                           DetachCase{"poll_first", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectInputTest, AnotherControllerDoesNotTakeTheLostOnesPlace) {
    host.attachController(4, "pad");
    openFirstController();
    host.detachController(4);
    DIJOYSTATE js;
    // Here the read itself meets the loss, so it returns DIERR_INPUTLOST and fills js with the
    // released state.
    EXPECT_EQ(device->GetDeviceState(sizeof js, &js), DIERR_INPUTLOST);
    host.attachController(5, "other pad");
    host.setControllerState(5, stateOf(0, 0, 0x80));
    EXPECT_EQ(device->GetDeviceState(sizeof js, &js), DIERR_NOTACQUIRED);
    // The second read wrote nothing: js still holds the centre from the first one, and not the 0
    // and pressed button of controller 5.
    EXPECT_EQ(js.lX, 32767);
    EXPECT_EQ(js.rgbButtons[0], 0);
}

TEST_F(DirectInputTest, AControllerGivenUpByTheProgramStaysUnacquiredWhenBack) {
    host.attachController(4, "pad");
    openFirstController();
    host.detachController(4);
    // Poll notices the loss and ends the acquisition, which is why Unacquire below has no effect.
    // The call still counts as giving the controller up.
    EXPECT_EQ(device->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(device->Unacquire(), DI_NOEFFECT);
    host.attachController(4, "pad");
    DIJOYSTATE js;
    // Without the Unacquire this read would have taken the controller back, as in the detached
    // controller test.
    EXPECT_EQ(device->GetDeviceState(sizeof js, &js), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->Acquire(), DI_OK);
}

TEST_F(DirectInputTest, DetachedControllerLosesThePoll) {
    host.attachController(4, "pad");
    openFirstController();
    host.detachController(4);
    // The loss is reported once; the second Poll finds a device that is no longer acquired.
    EXPECT_EQ(device->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(device->Poll(), DIERR_NOTACQUIRED);
}

TEST_F(DirectInputTest, AcquisitionNeedsTheFormatFirst) {
    host.attachController(4, "pad");
    create();
    DIDEVICEINSTANCEA first{};
    // Repeats the enumeration of openFirstController, which cannot be used because it also sets
    // the format and acquires.
    directInput->EnumDevices(
        DI8DEVCLASS_GAMECTRL,
        [](LPCDIDEVICEINSTANCEA instance, LPVOID context) -> BOOL {
            *static_cast<DIDEVICEINSTANCEA*>(context) = *instance;
            return DIENUM_STOP;
        },
        &first, DIEDFL_ATTACHEDONLY);
    ASSERT_EQ(directInput->CreateDevice(first.guidInstance, &device, nullptr), DI_OK);

    EXPECT_EQ(device->Acquire(), DIERR_INVALIDPARAM);
    DIDATAFORMAT other = c_dfDIJoystick;
    // A copy that differs from the joystick format in its size alone, so the size must be what
    // gets it refused.
    other.dwDataSize = 272;
    EXPECT_EQ(device->SetDataFormat(&other), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->SetDataFormat(&c_dfDIJoystick), DI_OK);
    EXPECT_EQ(device->Acquire(), DI_OK);
    EXPECT_EQ(device->Acquire(), DI_NOEFFECT);
    // Even the same format is refused while the device is acquired.
    EXPECT_EQ(device->SetDataFormat(&c_dfDIJoystick), DIERR_ACQUIRED);
    EXPECT_EQ(device->Unacquire(), DI_OK);
    EXPECT_EQ(device->Unacquire(), DI_NOEFFECT);
}

TEST_F(DirectInputTest, DeviceOutlivesTheObject) {
    host.attachController(4, "pad");
    openFirstController();
    // The program releases the object first and goes on using the device.
    EXPECT_EQ(directInput->Release(), 0u);
    // Keeps TearDown from releasing the object a second time.
    directInput = nullptr;
    host.setControllerState(4, stateOf(0, 0, 0x80));
    DIJOYSTATE js{};
    EXPECT_TRUE(SUCCEEDED(device->Poll()));
    ASSERT_EQ(device->GetDeviceState(sizeof js, &js), DI_OK);
    EXPECT_EQ(js.rgbButtons[0], 0x80);

    // The count goes 1, 2, then 3 with the query, and back to 1. TearDown releases the last
    // reference.
    EXPECT_EQ(device->AddRef(), 2u);
    void* same = nullptr;
    EXPECT_EQ(device->QueryInterface(IID_IDirectInputDevice8A, &same), S_OK);
    EXPECT_EQ(same, device);
    EXPECT_EQ(device->Release(), 2u);
    EXPECT_EQ(device->Release(), 1u);
}

}  // namespace
