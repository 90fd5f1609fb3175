#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/terminal_changes.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_queries.h"
#include "host/terminal/terminal_regions.h"

namespace host {

// The picture as one image of kitty's graphics protocol, in PNG with the colours it uses as its
// palette: transmitted and placed once (again when the layout changes, with the same image and
// placement ids, which replaces the image in place: no frame without it), then edited where it
// changed, each changed rectangle of its pixels written over its root frame (a=f, r=1). The
// terminal scales it into the cells of the layout when it is not shown pixel for pixel.
class KittyImage {
 public:
  // Tiles of the picture that are sent whole, as its cells are for sixels.
  static constexpr int kTile = 16;
  // The image's id: any that other programs are unlikely to take.
  static constexpr std::uint32_t kImageId = 0x736d6561;

  explicit KittyImage(Multiplexer multiplexer) : multiplexer_(multiplexer) {}

  std::string draw(const PictureChanges& changes, const PictureLayout& layout);
  // The screen was cleared (which leaves the image): it is placed afresh next time.
  void forget() { layout_.reset(); }
  // What takes the image away, its data with it.
  std::string leaving() const;

  // The picture's pixels [x0, x1) x [y0, y1) as an indexed PNG whose palette is the colours
  // they use.
  static std::string pngOf(const IndexedImage& picture, int x0, int y0, int x1, int y1);

 private:
  std::string command(std::string_view keys, const std::string& png) const;
  // The edit of the picture's pixels [x0, x1) x [y0, y1), appended to `out`.
  void edit(const IndexedImage& picture, int x0, int y0, int x1, int y1, std::string& out) const;

  Multiplexer multiplexer_;
  std::optional<PictureLayout> layout_;
};

}  // namespace host
