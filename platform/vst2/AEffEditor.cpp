/*
 * Default editor behaviour: open answers false yet keeps the window, so isOpen is true after a
 * non-null ptr.
 */
#include "AEffEditor.h"

bool AEffEditor::getRect(ERect** rect)
{
    *rect = nullptr;
    return false;
}

bool AEffEditor::open(void* ptr)
{
    systemWindow = ptr;
    return false;
}

void AEffEditor::close()
{
    systemWindow = nullptr;
}
