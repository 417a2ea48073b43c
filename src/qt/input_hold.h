#pragma once
// While an InputHold lives, the seller's input to the program's windows (keys,
// clicks, the wheel) is held back and delivered, in order, once the last
// hold ends. The event loop goes on painting the windows meanwhile. Pop-up
// menus (the tray menu among them) and the tray icon itself still take
// input, so that the seller can always quit.

namespace zenvik {

class InputHold {
public:
    InputHold();
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};

}  // namespace zenvik
