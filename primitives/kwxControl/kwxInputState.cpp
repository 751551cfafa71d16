#include "kwxInputState.h"

#include <wx/utils.h>

namespace {
std::function<bool(wxKeyCode)>& keyHook()
{
    static std::function<bool(wxKeyCode)> hook;
    return hook;
}
std::function<wxPoint()>& pointerHook()
{
    static std::function<wxPoint()> hook;
    return hook;
}
} // namespace

bool kwxIsKeyDown(wxKeyCode key)
{
    if (keyHook())
        return keyHook()(key);
    return wxGetKeyState(key);
}

wxPoint kwxPointerPosition()
{
    if (pointerHook())
        return pointerHook()();
    int x = 0, y = 0;
    wxGetMousePosition(&x, &y);
    return wxPoint(x, y);
}

void kwxSetKeyStateHook(std::function<bool(wxKeyCode)> hook)
{
    keyHook() = std::move(hook);
}

void kwxSetPointerHook(std::function<wxPoint()> hook)
{
    pointerHook() = std::move(hook);
}
