// The desktop host's keyboard on its own: which keys reach the program, and as which virtual
// keys, and which are the window's.
#include "platform/host/sdl_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::KeyAction;

// One keyboard event and the answer expected for it: the first four fields go to route in this
// order, the last two are compared with its result. The rows below fill them by position, so
// reordering fields means reordering every row.
struct Press {
    SDL_Keycode key;
    // The modifiers at this very event; the Return rows go from KMOD_LALT to KMOD_NONE midway to
    // play Alt being let go first.
    uint16_t mod;
    bool down;
    bool repeat;
    KeyAction action;
    // A Windows virtual-key code: letters and digits use their uppercase ASCII value, so SDLK_a
    // expects 'A' (0x41), and keypad 9 expects 0x69.
    uint32_t virtualKey;  // for Deliver
};

// Each sequence runs on a router of its own, since a Return taken by Alt+Enter is remembered
// until its release.
TEST(SdlKeys, TheWindowsKeysAreTakenAndTheRestDelivered) {
    struct Sequence {
        const char* name;
        std::vector<Press> presses;
    };
    // Order within a sequence matters: Return released without modifiers is ignored as press 3 of
    // the last one but delivered as press 5, because a fresh press came between.
    const Sequence sequences[] = {
        {"letters, digits, keypad and arrows",
         {{SDLK_a, KMOD_NONE, true, false, KeyAction::Deliver, 'A'},
          {SDLK_z, KMOD_NONE, false, false, KeyAction::Deliver, 'Z'},
          {SDLK_0, KMOD_NONE, true, false, KeyAction::Deliver, '0'},
          {SDLK_KP_ENTER, KMOD_NONE, true, false, KeyAction::Deliver, 0x0D},
          {SDLK_KP_9, KMOD_NONE, true, false, KeyAction::Deliver, 0x69},
          {SDLK_SPACE, KMOD_NONE, true, true, KeyAction::Deliver, 0x20},
          {SDLK_LEFT, KMOD_NONE, true, false, KeyAction::Deliver, 0x25},
          {SDLK_DOWN, KMOD_NONE, false, false, KeyAction::Deliver, 0x28},
          {SDLK_RALT, KMOD_RALT, true, false, KeyAction::Deliver, 0x12},
          {SDLK_AUDIOPLAY, KMOD_NONE, true, false, KeyAction::Ignore, 0}}},
        {"Alt+F4 closes once however long it is held; its release and a plain F4 reach the "
         "program",
         {{SDLK_F4, KMOD_LALT, true, false, KeyAction::Close, 0},
          {SDLK_F4, KMOD_LALT, true, true, KeyAction::Ignore, 0},
          {SDLK_F4, KMOD_LALT, false, false, KeyAction::Deliver, 0x73},
          {SDLK_F4, KMOD_NONE, true, false, KeyAction::Deliver, 0x73}}},
        {"F11 switches on its press only",
         {{SDLK_F11, KMOD_NONE, true, false, KeyAction::ToggleFullscreen, 0},
          {SDLK_F11, KMOD_NONE, true, true, KeyAction::Ignore, 0},
          {SDLK_F11, KMOD_NONE, false, false, KeyAction::Ignore, 0}}},
        {"Alt+Enter's Return stays taken until released, even once Alt is let go",
         {{SDLK_RETURN, KMOD_LALT, true, false, KeyAction::ToggleFullscreen, 0},
          {SDLK_RETURN, KMOD_LALT, true, true, KeyAction::Ignore, 0},
          {SDLK_RETURN, KMOD_NONE, true, true, KeyAction::Ignore, 0},
          {SDLK_RETURN, KMOD_NONE, false, false, KeyAction::Ignore, 0},
          {SDLK_RETURN, KMOD_NONE, true, false, KeyAction::Deliver, 0x0D},
          {SDLK_RETURN, KMOD_NONE, false, false, KeyAction::Deliver, 0x0D}}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        host::KeyRouter router;
        for (size_t i = 0; i < s.presses.size(); ++i) {
            const Press& p = s.presses[i];
            // Counted from 0, so with the sequence's name it points at the failing row.
            SCOPED_TRACE(testing::Message() << "press " << i);
            const host::RoutedKey routed = router.route(p.key, p.mod, p.down, p.repeat);
            // A mismatch doesn't end the loop, so one wrong step may also show up in later presses
            // through the router's state.
            EXPECT_EQ(routed.action, p.action);
            // For other actions the row's 0 is only a filler, and the key returned is left
            // unchecked.
            if (p.action == KeyAction::Deliver) {
                EXPECT_EQ(routed.virtualKey, p.virtualKey);
            }
        }
    }
}

}  // namespace
