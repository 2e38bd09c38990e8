#pragma once
// The buttons painted on the skin. They are no controls: a press on the skin
// is tested against their rectangles.

namespace tavikon {

enum class THotSpot { None, Forum, Refresh, Minimize, Close };

// The hot spot under a point of the skin (client pixels). The rectangles do
// not overlap; each reaches strictly less than its half-width from its
// centre, so the edges of the painted marks stay outside.
THotSpot HotSpotAt(int x, int y);

}  // namespace tavikon
