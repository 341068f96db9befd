// The five controls over frames of the running program: the key states, the controller merged in
// after the keyboard, and the start-up of the controller when there is none or no DirectInput.

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/program_state.h"
#include "platform/host/host_facts.h"
#include "tests/app/program_run.h"

namespace apptest {
namespace {

// The rest position of an axis. Readings run from 0 to 65535, and the cases below expect only the
// two end values to drive a control: 1, 65534 and this centre leave it at 0.
constexpr int32_t kCentre = 32767;

TEST(KeyState, HeldThreeFramesReleasedThenPressedAgainReads1220And1) {
    ProgramRun run;
    // A leading 0 stands for the time before the first frame, so that fire[n] is what frame n
    // read.
    std::vector<InputState> fire{0};
    run.onFrame = [&](int frame) {
        fire.push_back(inputFire);
        // The hook runs after the frame has stepped, so a key queued here shows in the next one:
        // the release in frame 3 makes fire[4] 0, and the press in frame 4 makes fire[5] 1.
        if (frame == 3) run.keyUp(VK_SPACE);
        if (frame == 4) run.keyDown(VK_SPACE);
    };
    run.keyDown(VK_SPACE);
    ASSERT_EQ(run.run(5), 0);
    EXPECT_EQ(fire, (std::vector<InputState>{0, 1, 2, 2, 0, 1}));
}

TEST(KeyState, EachArrowDrivesItsOwnControlAndOppositesAreBothDown) {
    ProgramRun run;
    // One zeroed entry up front keeps the index equal to the 1-based frame number.
    std::vector<Controls> seen{{}};
    run.onFrame = [&](int) {
        seen.push_back({inputUp, inputDown, inputLeft, inputRight, inputFire});
    };
    // All four are queued before the program starts, so frame 1 takes them together. Up and down,
    // or left and right, don't cancel each other: each goes to 1 and then to 2.
    for (uint32_t key : {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}) run.keyDown(key);
    ASSERT_EQ(run.run(2), 0);
    EXPECT_EQ(seen[1].inputUp, 1);
    EXPECT_EQ(seen[1].inputDown, 1);
    EXPECT_EQ(seen[1].inputLeft, 1);
    EXPECT_EQ(seen[1].inputRight, 1);
    EXPECT_EQ(seen[1].inputFire, 0);
    EXPECT_EQ(seen[2].inputUp, 2);
    EXPECT_EQ(seen[2].inputRight, 2);
}

// The keys the hosts and the tools know as the program's five, in its order: each drives its own
// control and no other.
TEST(KeyState, TheProgramReadsTheKeysTheHostsKnowAsItsControls) {
    for (size_t i = 0; i < std::size(host::facts::kProgramKeys); ++i) {
        const host::facts::ProgramKey& key = host::facts::kProgramKeys[i];
        SCOPED_TRACE(std::string(key.control));
        // A run of its own for each key: with one key down in it, another control that moves can
        // only have been moved by that key.
        ProgramRun run;
        Controls seen;
        run.onFrame = [&](int) { seen = {inputUp, inputDown, inputLeft, inputRight, inputFire}; };
        run.keyDown(key.virtualKey);
        ASSERT_EQ(run.run(1), 0);
        const InputState controls[] = {seen.inputUp, seen.inputDown, seen.inputLeft,
                                       seen.inputRight, seen.inputFire};
        // The key table's order has to match the order of the controls above. For i = 2 the five
        // values must be 0, 0, 1, 0, 0.
        for (size_t c = 0; c < std::size(controls); ++c) EXPECT_EQ(controls[c], c == i ? 1 : 0);
    }
}

// One frame's input for the control under test: its key, and the controller's axes and button.
struct FrameInput {
    bool keyDown;
    int32_t x;
    int32_t y;
    // Goes into buttons[0] as it stands. The table expects exactly 0x80 to fire: 0x81 and 0xFF
    // also have the high bit set and do not.
    uint8_t button;
};

// `frames` and `expected` need the same length: the run lasts one frame per input, and each frame
// adds one value to what is compared.
struct MergeCase {
    const char* name;
    // Points at the program's own global, so reading through it inside a frame gives that frame's
    // value.
    InputState* control;
    uint32_t key;
    std::vector<FrameInput> frames;
    std::vector<InputState> expected;
};

// GoogleTest finds this by argument lookup, so it must stay in MergeCase's namespace. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

host::ControllerState padState(const FrameInput& in) {
    host::ControllerState state;
    state.x = in.x;
    state.y = in.y;
    state.buttons[0] = in.button;
    return state;
}

class ControllerMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ControllerMerge, ControllerConditionJoinsAfterTheKeyboardPass) {
    const MergeCase& c = GetParam();
    ProgramRun run;
    run.host.attachController(1, "pad");
    std::vector<InputState> seen;
    bool keyHeld = false;
    auto prepare = [&](const FrameInput& in) {
        // Key messages are sent on changes only. Held for two frames and then let go, a key gives
        // one press and one release, so the 2 of the second frame comes from the held state and
        // not from a second message.
        if (in.keyDown && !keyHeld) run.keyDown(c.key);
        if (!in.keyDown && keyHeld) run.keyUp(c.key);
        keyHeld = in.keyDown;
        run.host.setControllerState(1, padState(in));
    };
    run.onFrame = [&](int frame) {
        seen.push_back(*c.control);
        // `frame` counts from 1 and the inputs from 0, so frames[frame] is the next frame's input.
        // With three inputs, hooks 1 and 2 prepare frames[1] and frames[2], and the last hook has
        // nothing left to prepare.
        if (static_cast<size_t>(frame) < c.frames.size()) prepare(c.frames[frame]);
    };
    // The first frame reads its input before its hook is called, so its input has to be in place
    // before the run.
    prepare(c.frames[0]);
    ASSERT_EQ(run.run(static_cast<int>(c.frames.size())), 0);
    // Without this, the cases that expect 0 would also pass with a controller that was never
    // opened.
    EXPECT_TRUE(joystickPresent);
    EXPECT_EQ(seen, c.expected);
}

const FrameInput kStickUp{false, kCentre, 0, 0};
const FrameInput kKeyAndStickUp{true, kCentre, 0, 0};
const FrameInput kKeyOnly{true, kCentre, kCentre, 0};

// The expected values follow from two passes per frame. The keyboard writes 0, 1 or 2, then a
// controller condition that holds lifts 0 to 1 and 1 to 2, and leaves 2 alone. Key and stick
// starting together therefore give 2 in the first frame, and a stick joining in the second frame
// finds the 2 already there.
INSTANTIATE_TEST_SUITE_P(
    Table, ControllerMerge,
    ::testing::Values(
        // The keyboard pass has just written 0, so a held stick is "pressed" every frame.
        MergeCase{"held_stick_reads_1_every_frame",
                  &inputUp,
                  VK_UP,
                  {kStickUp, kStickUp, kStickUp},
                  {1, 1, 1}},
        MergeCase{"key_and_stick_together_read_2_at_once",
                  &inputUp,
                  VK_UP,
                  {kKeyAndStickUp, kKeyAndStickUp},
                  {2, 2}},
        MergeCase{"stick_joining_a_held_key_keeps_2",
                  &inputUp,
                  VK_UP,
                  {kKeyOnly, kKeyAndStickUp, kKeyOnly},
                  {1, 2, 2}},
        MergeCase{"stick_released_key_alone_continues",
                  &inputUp,
                  VK_UP,
                  {kKeyAndStickUp, kKeyOnly, {false, kCentre, kCentre, 0}},
                  {2, 2, 0}},
        MergeCase{"y_65535_is_down", &inputDown, VK_DOWN, {{false, kCentre, 65535, 0}}, {1}},
        MergeCase{"y_65534_moves_nothing", &inputDown, VK_DOWN, {{false, kCentre, 65534, 0}}, {0}},
        MergeCase{"x_0_is_left", &inputLeft, VK_LEFT, {{false, 0, kCentre, 0}}, {1}},
        MergeCase{"x_1_moves_nothing", &inputLeft, VK_LEFT, {{false, 1, kCentre, 0}}, {0}},
        MergeCase{"x_65535_is_right", &inputRight, VK_RIGHT, {{false, 65535, kCentre, 0}}, {1}},
        MergeCase{"centred_stick_moves_nothing",
                  &inputRight,
                  VK_RIGHT,
                  {{false, kCentre, kCentre, 0}},
                  {0}},
        MergeCase{"button_0x80_fires",
                  &inputFire,
                  VK_SPACE,
                  {{false, kCentre, kCentre, 0x80}, {false, kCentre, kCentre, 0x80}},
                  {1, 1}},
        MergeCase{"button_0x81_does_not_fire",
                  &inputFire,
                  VK_SPACE,
                  {{false, kCentre, kCentre, 0x81}},
                  {0}},
        MergeCase{"button_0xff_does_not_fire",
                  &inputFire,
                  VK_SPACE,
                  {{false, kCentre, kCentre, 0xFF}},
                  {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControllerDetach, AnUnpluggedPadLetsGoAndTheSamePadPluggedInAgainDrivesAgain) {
    ProgramRun run;
    run.host.attachController(1, "pad");
    const host::ControllerState rightAndFire = padState({false, 65535, kCentre, 0x80});
    const host::ControllerState leftOnly = padState({false, 0, kCentre, 0});
    run.host.setControllerState(1, rightAndFire);
    // up, down, left, right, fire
    std::vector<std::array<int, 5>> seen;
    run.onFrame = [&](int frame) {
        seen.push_back({inputUp, inputDown, inputLeft, inputRight, inputFire});
        // Frame 2 has already read the pad, so the rows for frames 1 and 2 still show it held and
        // frame 3 is the first without it. In the same way the pad attached during frame 4 first
        // shows in frame 5.
        if (frame == 2) run.host.detachController(1);
        if (frame == 4) {
            run.host.attachController(1, "pad");
            run.host.setControllerState(1, leftOnly);
        }
    };
    ASSERT_EQ(run.run(6), 0);
    // Columns in the order up, down, left, right, fire. Held values stay at 1 and never reach 2,
    // because no key is down and the keyboard pass writes 0 before the pad is merged in.
    const std::vector<std::array<int, 5>> expected = {
        {0, 0, 0, 1, 1}, {0, 0, 0, 1, 1},  // held
        {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},  // gone: nothing held
        {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0},  // back, following the pad
    };
    EXPECT_EQ(seen, expected);
}

TEST(ControllerStartUp, WithNoControllerTheKeyboardAloneDrivesTheGame) {
    ProgramRun run;
    std::vector<InputState> up;
    run.onFrame = [&](int) { up.push_back(inputUp); };
    run.keyDown(VK_UP);
    ASSERT_EQ(run.run(2), 0);
    EXPECT_EQ(up, (std::vector<InputState>{1, 2}));
    EXPECT_FALSE(joystickPresent);
    // Having no controller is an ordinary start: the player is shown no message about it.
    EXPECT_EQ(run.host.messageBoxes().size(), 0u);
}

TEST(ControllerStartUp, WithoutDirectInputNoControllerIsOpenedAndTheKeyboardWorks) {
    ProgramRun run;
    run.host.setInputAvailable(false);
    // A pad is attached with its stick held up, so that it stays unopened for want of DirectInput
    // and not for want of a pad.
    run.host.attachController(1, "pad");
    run.host.setControllerState(1, padState(kStickUp));
    // Both start as true, the wrong answer, so the checks fail if the hook never runs.
    bool present = true;
    bool opened = true;
    std::vector<InputState> up, down;
    run.onFrame = [&](int) {
        present = joystickPresent;
        // Looked at during a frame because releaseInput sets both pointers to null: after a
        // shutdown they would no longer tell whether something had been opened.
        opened = directInput != nullptr || joystick != nullptr;
        up.push_back(inputUp);
        down.push_back(inputDown);
    };
    run.keyDown(VK_DOWN);
    ASSERT_EQ(run.run(2), 0);
    EXPECT_FALSE(present);
    EXPECT_FALSE(opened);
    EXPECT_EQ(up, (std::vector<InputState>{0, 0}));  // the held stick is never read
    EXPECT_EQ(down, (std::vector<InputState>{1, 2}));
    EXPECT_TRUE(run.host.messageBoxes().empty());
}

// A DirectInput object whose device creations fail for the first offers, logging releases.
class FakeDirectInput final : public IDirectInput8A {
  public:
    explicit FakeDirectInput(std::vector<std::string>& log) : log_(log) {}
    // Counts down with each creation: at 1, the first offer fails and the second gets the device.
    int failuresLeft = 0;
    // Handed out without a reference being added, and not owned here.
    IDirectInputDevice8A* device = nullptr;
    std::vector<DWORD> offered;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // No references are counted in either fake: the objects live on the test's stack, so Release
    // only logs and must not delete.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override {
        log_.push_back("directInput.Release");
        return 0;
    }
    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID guid, LPDIRECTINPUTDEVICE8A* out,
                                           LPUNKNOWN) override {
        // Noted before the outcome is decided, so failed offers are in the list too.
        offered.push_back(guid.Data1);
        if (failuresLeft > 0) {
            --failuresLeft;
            *out = nullptr;
            return DIERR_DEVICENOTREG;
        }
        *out = device;
        return DI_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumDevices(DWORD, LPDIENUMDEVICESCALLBACKA, LPVOID, DWORD) override {
        return E_NOTIMPL;
    }

  private:
    // Both fakes write to the same log, which is what makes the order of releases between them
    // visible. It has to outlive them.
    std::vector<std::string>& log_;
};

class FakeJoystick final : public IDirectInputDevice8A {
  public:
    explicit FakeJoystick(std::vector<std::string>& log) : log_(log) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override {
        log_.push_back("joystick.Release");
        return 0;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD, LPVOID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT) override { return DI_OK; }
    HRESULT STDMETHODCALLTYPE Acquire() override {
        log_.push_back("joystick.Acquire");
        return DI_OK;
    }
    // Logged so that a shutdown that unacquired the device would change the compared log.
    HRESULT STDMETHODCALLTYPE Unacquire() override {
        log_.push_back("joystick.Unacquire");
        return DI_OK;
    }
    HRESULT STDMETHODCALLTYPE Poll() override { return DI_OK; }

  private:
    std::vector<std::string>& log_;
};

TEST(ControllerEnumeration, AControllerThatCannotBeCreatedPassesTheOfferOn) {
    // The input pointers are globals of the process. They are reset here to start from known
    // values, and again at the end so that later tests find nothing of this one.
    restoreProgramStart();
    std::vector<std::string> log;
    FakeDirectInput fake(log);
    FakeJoystick pad(log);
    fake.failuresLeft = 1;
    fake.device = &pad;
    directInput = &fake;

    DIDEVICEINSTANCEA first = {};
    // Data1 is the one part of the identifier that the fake records, so different values here are
    // enough to tell the two offers apart.
    first.guidInstance.Data1 = 11;
    DIDEVICEINSTANCEA second = {};
    second.guidInstance.Data1 = 22;
    // DIENUM_CONTINUE asks DirectInput for the next device. After a failure `joystick` must still
    // be null, and the success that follows ends the enumeration with DIENUM_STOP.
    EXPECT_EQ(enumJoystickCallback(&first, nullptr), DIENUM_CONTINUE);
    EXPECT_EQ(joystick, nullptr);
    EXPECT_EQ(enumJoystickCallback(&second, nullptr), DIENUM_STOP);
    EXPECT_EQ(joystick, &pad);
    EXPECT_EQ(fake.offered, (std::vector<DWORD>{11, 22}));

    // Shutdown: the DirectInput object first, then the device, which is not unacquired.
    releaseInput();
    EXPECT_EQ(log, (std::vector<std::string>{"directInput.Release", "joystick.Release"}));
    EXPECT_EQ(directInput, nullptr);
    EXPECT_EQ(joystick, nullptr);
    releaseInput();  // nothing left: nothing released twice
    EXPECT_EQ(log.size(), 2u);
    restoreProgramStart();
}

}  // namespace
}  // namespace apptest
