// STUB: the keyboard phase lands with its issue.
#include "input/keyboard.h"

void readKeyboard(World&) {}
void cycleSelectedItem(World&, bool) {}
void pressBlockKey(World&, BlockKeyDirection) {}
