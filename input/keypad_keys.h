#pragma once

// The keypad keys that also mean navigation keys. With the window's lock-key
// modifiers on and NumLock off, keypad 0, ., 7, 1, 9 and 3 give Insert,
// Delete, Home, End, Page Up and Page Down, so that the navigation bindings
// answer either cluster; any other key, or NumLock on, is returned unchanged.
int keypad_navigation_key(int key, int modifiers);
