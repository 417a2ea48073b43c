#pragma once
// The font of the windows whose controls stand at fixed pixel places: their
// layouts were drawn for a desktop font of this pixel size, so a larger
// desktop font would cut their captions off.

class QWidget;

namespace zenvik {

inline constexpr int kLayoutFontPixelSize = 12;

// Gives the window, and with it every control on it, the desktop's font at
// the layout's pixel size.
void useLayoutFont(QWidget& window);

}  // namespace zenvik
