#pragma once
// The lock keys' state as the platform lets us read it: on X11 through the keyboard extension's
// indicators (Caps, Num and Scroll Lock are the first three indicators of the usual keymaps);
// elsewhere nothing is known.

namespace kv
{

struct KeyboardLocks {
    bool known = false;
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

KeyboardLocks readKeyboardLocks();

} // namespace kv
