#include "host/terminal/terminal_picture.h"

#include <chafa.h>
#include <sixel.h>
#include <unistd.h>

#include <algorithm>

namespace host {
namespace {

// Kitty keeps every image it was sent until told otherwise: the one before goes when the next
// comes, and all go when the terminal is given back. No answer is asked for.
constexpr std::string_view kKittyDeleteImages = "\x1b_Ga=d,d=A,q=2\x1b\\";

int collectSixels(char* data, int size, void* output) {
  static_cast<std::string*>(output)->append(data, static_cast<std::size_t>(size));
  return 0;
}

// The screen's picture in sixels, its sixteen colours as the colour registers. libchafa's sixel
// encoder finds a palette of its own for any picture, and for this one it misses colours (a
// green of 0,170,0 comes out as 41,209,48): libsixel's takes the palette as it is.
std::string sixelsOf(const IndexedImage& image, const PictureLayout& layout) {
  // Nearest pixel, when the picture is drawn smaller than it is: no colour is made up.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(layout.width) * layout.height);
  for (int y = 0; y < layout.height; ++y) {
    const int fromY = static_cast<int>(static_cast<long>(y) * image.height / layout.height);
    for (int x = 0; x < layout.width; ++x) {
      const int fromX = static_cast<int>(static_cast<long>(x) * image.width / layout.width);
      pixels[static_cast<std::size_t>(y) * layout.width + x] =
          image.pixels[static_cast<std::size_t>(fromY) * image.width + fromX] & 0x0F;
    }
  }
  unsigned char palette[16 * 3];
  for (int i = 0; i < 16; ++i) {
    palette[3 * i] = image.palette[i].red;
    palette[3 * i + 1] = image.palette[i].green;
    palette[3 * i + 2] = image.palette[i].blue;
  }
  std::string out;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_SUCCEEDED(sixel_output_new(&output, collectSixels, &out, nullptr)) &&
      SIXEL_SUCCEEDED(sixel_dither_new(&dither, 16, nullptr))) {
    sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
    sixel_dither_set_palette(dither, palette);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    if (SIXEL_FAILED(sixel_encode(pixels.data(), layout.width, layout.height, 8, dither, output))) {
      out.clear();
    }
  }
  if (dither != nullptr) sixel_dither_unref(dither);
  if (output != nullptr) sixel_output_unref(output);
  return out;
}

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

struct TerminalPicture::Chafa {
  ChafaTermInfo* termInfo = nullptr;
  ChafaCanvasMode colours = CHAFA_CANVAS_MODE_TRUECOLOR;
  ChafaCanvas* canvas = nullptr;

  ~Chafa() {
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    if (termInfo != nullptr) chafa_term_info_unref(termInfo);
  }
};

TerminalPicture::TerminalPicture(PictureProtocol protocol)
    : protocol_(protocol), chafa_(std::make_unique<Chafa>()) {
  // The program runs in one thread, and a picture this small is drawn sooner by one than by a
  // pool that waits for its own.
  chafa_set_n_threads(1);
  ChafaTermDb* db = chafa_term_db_get_default();
  chafa_->termInfo = chafa_term_db_detect(db, environ);
  chafa_->colours = colourModeOf(chafa_->termInfo);
  if (protocol != PictureProtocol::Symbols) {
    // The protocol was asked for or answered to: its sequences, whatever the environment says.
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
    chafa_term_info_supplement(chafa_->termInfo, fallback);
    chafa_term_info_unref(fallback);
  }
}

TerminalPicture::~TerminalPicture() = default;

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
  shown_.clear();
}

std::string TerminalPicture::leaving() const {
  return protocol_ == PictureProtocol::Kitty ? std::string(kKittyDeleteImages) : std::string();
}

void TerminalPicture::prepareCanvas(const PictureLayout& layout, int sourceWidth,
                                    int sourceHeight) {
  if (chafa_->canvas != nullptr && layout == canvasLayout_ && sourceWidth == canvasSourceWidth_ &&
      sourceHeight == canvasSourceHeight_) {
    return;
  }
  if (chafa_->canvas != nullptr) chafa_canvas_unref(chafa_->canvas);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  // The screen has sixteen flat colours: nothing to smooth or to spread.
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  switch (protocol_) {
    case PictureProtocol::Symbols: {
      chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
      chafa_canvas_config_set_canvas_mode(config, chafa_->colours);
      chafa_canvas_config_set_geometry(config, layout.columns, layout.rows);
      // A third less time for each picture than libchafa's usual care, and as good a look on
      // flat colours.
      chafa_canvas_config_set_work_factor(config, 0.2f);
      // Blocks and spaces: one cell each in every terminal's font.
      ChafaSymbolMap* symbols = chafa_symbol_map_new();
      chafa_symbol_map_add_by_tags(
          symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
      chafa_canvas_config_set_symbol_map(config, symbols);
      chafa_symbol_map_unref(symbols);
      break;
    }
    case PictureProtocol::Sixel:  // never: libsixel makes those
    case PictureProtocol::Kitty:
    case PictureProtocol::ITerm2:
      chafa_canvas_config_set_pixel_mode(config, protocol_ == PictureProtocol::Kitty
                                                     ? CHAFA_PIXEL_MODE_KITTY
                                                     : CHAFA_PIXEL_MODE_ITERM2);
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
      // The terminal places the image on these cells.
      chafa_canvas_config_set_cell_geometry(config, layout.cellWidth, layout.cellHeight);
      chafa_canvas_config_set_geometry(config, layout.columns, layout.rows);
      break;
  }
  chafa_->canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  canvasLayout_ = layout;
  canvasSourceWidth_ = sourceWidth;
  canvasSourceHeight_ = sourceHeight;
  shown_.clear();
}

std::string TerminalPicture::draw(const IndexedImage& image, const PictureLayout& layout) {
  char sequence[CHAFA_TERM_SEQ_LENGTH_MAX];
  const auto cursorToPicture = [&] {
    return std::string(sequence, chafa_term_info_emit_cursor_to_pos(
                                     chafa_->termInfo, sequence, static_cast<guint>(layout.column),
                                     static_cast<guint>(layout.row)));
  };
  if (protocol_ == PictureProtocol::Sixel) {
    const std::string sixels = sixelsOf(image, layout);
    return sixels.empty() ? sixels : cursorToPicture() + sixels;
  }
  // Pixel for pixel, the image given to libchafa is as large as what it makes, the picture at
  // its top left and the rest transparent, so that nothing is scaled.
  int width = image.width, height = image.height;
  if (layout.oneToOne && protocol_ != PictureProtocol::Symbols) {
    width = layout.columns * layout.cellWidth;
    height = layout.rows * layout.cellHeight;
  }
  rgba_.assign(static_cast<std::size_t>(width) * height * 4, 0);
  for (int y = 0; y < image.height && y < height; ++y) {
    const std::uint8_t* in = &image.pixels[static_cast<std::size_t>(y) * image.width];
    std::uint8_t* out = &rgba_[static_cast<std::size_t>(y) * width * 4];
    for (int x = 0; x < image.width && x < width; ++x) {
      const Rgb8 c = image.palette[in[x] & 0x0F];
      out[4 * x] = c.red;
      out[4 * x + 1] = c.green;
      out[4 * x + 2] = c.blue;
      out[4 * x + 3] = 0xFF;
    }
  }
  prepareCanvas(layout, width, height);
  chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(), width,
                               height, width * 4);
  if (protocol_ == PictureProtocol::Symbols) return drawCells(layout);

  std::string out = cursorToPicture();
  if (protocol_ == PictureProtocol::Kitty) out += kKittyDeleteImages;
  GString* printed = chafa_canvas_print(chafa_->canvas, chafa_->termInfo);
  out.append(printed->str, printed->len);
  g_string_free(printed, TRUE);
  return out;
}

std::string TerminalPicture::drawCells(const PictureLayout& layout) {
  const std::size_t count = static_cast<std::size_t>(layout.columns) * layout.rows;
  if (shown_.size() != count) shown_.assign(count, Cell{});
  ChafaTermInfo* info = chafa_->termInfo;
  const bool direct = chafa_->colours == CHAFA_CANVAS_MODE_TRUECOLOR;
  const bool coloured =
      chafa_->colours != CHAFA_CANVAS_MODE_FGBG && chafa_->colours != CHAFA_CANVAS_MODE_FGBG_BGFG;
  std::string out;
  char sequence[CHAFA_TERM_SEQ_LENGTH_MAX];
  const auto emit = [&](char* end) { out.append(sequence, end); };
  int cursorColumn = -1, cursorRow = -1;
  int foreground = -2, background = -2;  // the colours last set, -2 none yet
  for (int y = 0; y < layout.rows; ++y) {
    for (int x = 0; x < layout.columns; ++x) {
      Cell cell;
      cell.character = chafa_canvas_get_char_at(chafa_->canvas, x, y);
      if (coloured) {
        if (direct) {
          chafa_canvas_get_colors_at(chafa_->canvas, x, y, &cell.foreground, &cell.background);
        } else {
          chafa_canvas_get_raw_colors_at(chafa_->canvas, x, y, &cell.foreground, &cell.background);
        }
        cell.foreground = std::max(cell.foreground, 0);
        cell.background = std::max(cell.background, 0);
      }
      Cell& shown = shown_[static_cast<std::size_t>(y) * layout.columns + x];
      if (cell == shown) continue;
      shown = cell;
      if (cursorColumn != x || cursorRow != y) {
        emit(chafa_term_info_emit_cursor_to_pos(info, sequence,
                                                static_cast<guint>(layout.column + x),
                                                static_cast<guint>(layout.row + y)));
      }
      if (coloured && (cell.foreground != foreground || cell.background != background)) {
        foreground = cell.foreground;
        background = cell.background;
        const auto fg = static_cast<std::uint32_t>(foreground);
        const auto bg = static_cast<std::uint32_t>(background);
        if (direct) {
          emit(chafa_term_info_emit_set_color_fgbg_direct(
              info, sequence, static_cast<guint8>(fg >> 16), static_cast<guint8>(fg >> 8),
              static_cast<guint8>(fg), static_cast<guint8>(bg >> 16), static_cast<guint8>(bg >> 8),
              static_cast<guint8>(bg)));
        } else if (chafa_->colours == CHAFA_CANVAS_MODE_INDEXED_16) {
          emit(chafa_term_info_emit_set_color_fgbg_16(info, sequence, static_cast<guint8>(fg),
                                                      static_cast<guint8>(bg)));
        } else {
          emit(chafa_term_info_emit_set_color_fgbg_256(info, sequence, static_cast<guint8>(fg),
                                                       static_cast<guint8>(bg)));
        }
      }
      char utf8[8];
      out.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(cell.character, utf8)));
      cursorColumn = x + 1;
      cursorRow = y;
    }
  }
  if (!out.empty()) emit(chafa_term_info_emit_reset_attributes(info, sequence));
  return out;
}

}  // namespace host
