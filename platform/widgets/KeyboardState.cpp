/*
 * Reads the lock keys from the X11 keyboard indicators through an Xkb call found at run time. The
 * result is left unknown when there is no X11 display, the library or call is missing, or the call
 * fails.
 */
#include "platform/widgets/KeyboardState.h"

#include <QGuiApplication>
#include <dlfcn.h>

namespace kv
{

KeyboardLocks readKeyboardLocks()
{
    KeyboardLocks locks;
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return locks;
    using GetIndicatorState = int (*)(Display *, unsigned int, unsigned int *);
    // Looked up once per process; a missing library or symbol leaves it null for good.
    static GetIndicatorState getState = [] {
        void *lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        return lib ? reinterpret_cast<GetIndicatorState>(dlsym(lib, "XkbGetIndicatorState"))
                   : nullptr;
    }();
    constexpr unsigned int kCoreKeyboard = 0x0100;
    unsigned int state = 0;
    if (getState && getState(x11->display(), kCoreKeyboard, &state) == 0) {
        locks.known = true;
        // Bits 0, 1 and 2 are the first three indicators.
        locks.caps = state & 1u;
        locks.num = state & 2u;
        locks.scroll = state & 4u;
    }
#endif
    return locks;
}

} // namespace kv
