/*
 * Turns the screen's picture into the bytes that show it on a terminal, by whichever protocol was
 * chosen at construction. The constructor detects the terminal through libchafa and makes the one
 * drawer that symbols, sixels or kitty need; the other drawers stay null, which forget() and
 * leaving() go by. draw() hands the changes to that drawer, while iTerm2's picture is made here on
 * a libchafa canvas kept between calls. After forget() the next draw() sends an iTerm2 picture
 * even when no pixel has changed.
 */
#include "host/terminal/terminal_picture.h"

#include <chafa.h>
#include <unistd.h>

#include <vector>

#include "host/terminal/terminal_kitty.h"
#include "host/terminal/terminal_sixel.h"
#include "host/terminal/terminal_symbols.h"

namespace host {
namespace {

// Asks for the richest colours first, so a terminal with both direct and 256-colour sequences gets
// true colour; with none of the three, only the default foreground and background are left.
ChafaCanvasMode colourModeOf(const ChafaTermInfo* info) {
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
    return CHAFA_CANVAS_MODE_TRUECOLOR;
  }
  // The 240 colours of the cube and the greys: the first sixteen are each terminal's own.
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) {
    return CHAFA_CANVAS_MODE_INDEXED_240;
  }
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) {
    return CHAFA_CANVAS_MODE_INDEXED_16;
  }
  return CHAFA_CANVAS_MODE_FGBG;
}

}  // namespace

// Holds one reference to each libchafa object and gives it back in the destructor, so a copy of
// this struct would release them twice.
struct TerminalPicture::Chafa {
  ChafaTermInfo* termInfo = nullptr;
  ChafaCanvasMode colours = CHAFA_CANVAS_MODE_TRUECOLOR;
  // iTerm2's picture: its canvas and the layout it was made for.
  ChafaCanvas* canvas = nullptr;
  PictureLayout canvasLayout{};
  // Kept between draws so that its memory is used again.
  std::vector<std::uint8_t> rgba;

  ~Chafa() {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    if (termInfo != nullptr) chafa_term_info_unref(termInfo);
  }
};

TerminalPicture::TerminalPicture(PictureProtocol protocol, Multiplexer multiplexer)
    : protocol_(protocol), multiplexer_(multiplexer), chafa_(std::make_unique<Chafa>()) {
  // The program runs in one thread, and a picture this small is drawn sooner by one than by a
  // pool that waits for its own.
  chafa_set_n_threads(1);
  ChafaTermDb* db = chafa_term_db_get_default();
  chafa_->termInfo = chafa_term_db_detect(db, environ);
  chafa_->colours = colourModeOf(chafa_->termInfo);
  if (protocol != PictureProtocol::Symbols) {
    // The protocol was asked for or answered to: its sequences, whatever the environment says.
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
    // Only adds sequences that detection did not find; they are copied, so the fallback can be
    // released right after.
    chafa_term_info_supplement(chafa_->termInfo, fallback);
    chafa_term_info_unref(fallback);
  }
  switch (protocol) {
    case PictureProtocol::Symbols:
      symbols_ = std::make_unique<SymbolCells>(chafa_->termInfo, chafa_->colours);
      break;
    case PictureProtocol::Sixel:
      sixels_ = std::make_unique<SixelPictures>();
      break;
    case PictureProtocol::Kitty:
      kitty_ = std::make_unique<KittyImage>(multiplexer);
      break;
    case PictureProtocol::ITerm2:
      break;
  }
}

// Defined here because the unique_ptr to Chafa needs the complete struct to delete it.
TerminalPicture::~TerminalPicture() = default;

// Goes by the environment alone: the sequence that begins a protocol's image stands for the whole
// protocol.
bool TerminalPicture::environmentSpeaks(PictureProtocol protocol) {
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
  const ChafaTermSeq first =
      protocol == PictureProtocol::Sixel    ? CHAFA_TERM_SEQ_BEGIN_SIXELS
      : protocol == PictureProtocol::Kitty  ? CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1
      : protocol == PictureProtocol::ITerm2 ? CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE
                                            : CHAFA_TERM_SEQ_RESET_ATTRIBUTES;
  const bool speaks = chafa_term_info_have_seq(info, first);
  chafa_term_info_unref(info);
  return speaks;
}

void TerminalPicture::forget() {
  if (symbols_) symbols_->forget();
  if (sixels_) sixels_->forget();
  if (kitty_) kitty_->forget();
  // The canvas itself stays: an empty layout matches none that covers cells, so the next draw()
  // gets past its early return and drawITerm2() replaces the canvas.
  chafa_->canvasLayout = PictureLayout{};
}

void TerminalPicture::keepsWhatIsUnder(bool keeps) {
  if (sixels_) sixels_->keepsWhatIsUnder(keeps);
}

std::string TerminalPicture::leaving() const {
  if (kitty_) return kitty_->leaving();
  if (sixels_) return SixelPictures::leaving();
  return {};
}

std::string TerminalPicture::draw(const PictureChanges& changes, const PictureLayout& layout,
                                  const TerminalSize& size) {
  switch (protocol_) {
    case PictureProtocol::Symbols:
      return symbols_->draw(changes, layout);
    case PictureProtocol::Sixel:
      return sixels_->draw(changes, layout, size);
    case PictureProtocol::Kitty:
      return kitty_->draw(changes, layout);
    case PictureProtocol::ITerm2:
      break;
  }
  // An iTerm2 picture has no partial update here: one changed pixel sends it whole, and an empty
  // string means there is nothing to write.
  if (!changes.any() && chafa_->canvasLayout == layout) return {};
  return drawITerm2(changes.picture(), layout);
}

std::string TerminalPicture::drawITerm2(const IndexedImage& image, const PictureLayout& layout) {
  // Pixel for pixel, the image given to libchafa is as large as what it makes, the picture at
  // its top left and the rest transparent, so that nothing is scaled. The layout is bounded:
  // so is the image.
  int width = image.width, height = image.height;
  if (layout.oneToOne) {
    // A 640 x 400 picture in cells of 9 x 18 covers 72 x 23 cells, so the image is 648 x 414, with
    // 8 columns at the right and 14 rows at the bottom left transparent.
    width = layout.columns * layout.cellWidth;
    height = layout.rows * layout.cellHeight;
  }
  // Zero in all four bytes is a transparent pixel, and filling afresh also wipes the previous
  // picture.
  chafa_->rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  for (int y = 0; y < image.height && y < height; ++y) {
    const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(y) * image.width];
    std::uint8_t* out = &chafa_->rgba[static_cast<std::size_t>(y) * width * 4];
    for (int x = 0; x < image.width && x < width; ++x) {
      // Only the low four bits choose the colour: a pixel of 0x13 takes entry 3.
      const Rgb8 c = image.palette[in[x] & 0x0F];
      out[4 * x] = c.red;
      out[4 * x + 1] = c.green;
      out[4 * x + 2] = c.blue;
      out[4 * x + 3] = 0xFF;
    }
  }
  // A canvas's geometry is fixed when it is made, so a new layout needs a new canvas; otherwise
  // the old one is drawn over.
  if (chafa_->canvas == nullptr || !(chafa_->canvasLayout == layout)) {
    if (chafa_->canvas != nullptr) chafa_canvas_unref(chafa_->canvas);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_ITERM2);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    // The terminal places the image on these cells.
    chafa_canvas_config_set_cell_geometry(config, layout.cellWidth, layout.cellHeight);
    chafa_canvas_config_set_geometry(config, layout.columns, layout.rows);
    chafa_->canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    chafa_->canvasLayout = layout;
  }
  // The last argument is the length of a row in bytes, four to a pixel.
  chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, chafa_->rgba.data(),
                               width, height, width * 4);
  char sequence[CHAFA_TERM_SEQ_LENGTH_MAX];
  // The emitter returns the end of what it wrote and adds no terminating null, so the string is
  // built from the two pointers.
  std::string out(sequence, chafa_term_info_emit_cursor_to_pos(chafa_->termInfo, sequence,
                                                               static_cast<guint>(layout.column),
                                                               static_cast<guint>(layout.row)));
  GString* printed = chafa_canvas_print(chafa_->canvas, chafa_->termInfo);
  out.append(printed->str, printed->len);
  // TRUE frees the characters too, which `out` has copied by now.
  g_string_free(printed, TRUE);
  return out;
}

}  // namespace host
