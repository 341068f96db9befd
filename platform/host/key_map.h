// Which physical key gives the program which of its virtual keys: by default each key its own;
// a key map file (one "control = key ..." a line) binds other keys to the program's five
// controls. A bad file leaves the defaults, each bad line said with its number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class KeyMap {
  public:
    // Every key as itself.
    KeyMap();

    // The map a key map file's text gives; on any bad line, the defaults, with one message a bad
    // line in `problems` ("line N: ...").
    static KeyMap parse(std::string_view text, std::vector<std::string>& problems);

    // The program's virtual key for a physical one; 0 for a key that gives nothing (a control's
    // own key, when the file gives that control other keys).
    uint32_t target(uint32_t physical) const { return physical < 256 ? target_[physical] : 0; }

    // A physical key going down or up, as the program should hear it: the target, or 0 when it
    // hears nothing (a key that maps to nothing, or the release of one of two keys held for the
    // same control while the other still is).
    uint32_t press(uint32_t physical, bool down);

  private:
    std::array<uint32_t, 256> target_{};
    std::array<uint8_t, 256> held_{};     // physical keys down now
    std::array<uint8_t, 256> heldFor_{};  // physical keys down now, counted by their target
};

// Where the key map file is: $XDG_CONFIG_HOME/zantoria/keys, or ~/.config/zantoria/keys; empty
// when neither names an absolute folder.
std::string keyMapPath();

// The map of the file at path: the defaults when there is none; a file that cannot be read or
// has bad lines is said on standard error, in one line a problem, and the defaults used.
KeyMap loadKeyMap(const std::string& path);

}  // namespace host
