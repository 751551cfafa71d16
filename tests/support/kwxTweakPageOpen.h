// Test aid: opens the first page of a kind in a tweak window, as a click on its part of the board does.
// GUI thread, inside the window's own run. Tests only.
#pragma once

#include "tweakModuleDialog.h"

#include <cstddef>

// False when the window has no page of that kind.
inline bool kwxOpenPageOfKind(tweakModuleDialog& window, int kind)
{
    const auto& pages = window.getPages();
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].kind == kind) {
            window.openPage(static_cast<int>(i));
            return true;
        }
    return false;
}
