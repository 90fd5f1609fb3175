#pragma once
// What a terminal shows of the bytes the terminal host sends, read back three ways: the
// character cells (libvterm, a terminal's model of its own), the pixels that sixel images
// placed at their cells compose (libsixel's decoder), and kitty's image with the edits of its
// frame applied (libpng's decoder). The bytes may come in any pieces.
#include <glib.h>
#include <png.h>
#include <sixel.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  RgbPicture() = default;
  RgbPicture(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3, 0) {}
  std::uint8_t* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  const std::uint8_t* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  }
  RgbPicture crop(int x0, int y0, int w, int h) const {
    RgbPicture part(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inside = x0 + x >= 0 && x0 + x < width && y0 + y >= 0 && y0 + y < height;
        if (inside) std::memcpy(part.at(x, y), at(x0 + x, y0 + y), 3);
      }
    }
    return part;
  }
};

inline std::optional<RgbPicture> decodePng(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  RgbPicture picture(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

inline std::optional<RgbPicture> readPngFile(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  RgbPicture picture(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

// Sixel colour registers hold whole percent: a colour comes back within 1.3 of its 8-bit
// value. Pixels that lie within that of each other's are alike: the screen's sixteen colours
// lie 85 apart.
constexpr int kRegisterPrecision = 2;

// The pixels that differ beyond the precision, or -1 when the sizes do.
inline int pixelsUnlike(const RgbPicture& shown, const RgbPicture& expected,
                        int precision = kRegisterPrecision) {
  if (shown.width != expected.width || shown.height != expected.height) return -1;
  int unlike = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        if (std::abs(shown.at(x, y)[c] - expected.at(x, y)[c]) > precision) {
          ++unlike;
          break;
        }
      }
    }
  }
  return unlike;
}

// The cursor's moves and the strings (DCS, APC) of a terminal's input, as they complete.
class SequenceReader {
 public:
  virtual ~SequenceReader() = default;
  void read(const std::string& bytes) {
    pending_ += bytes;
    std::size_t i = 0;
    while (i < pending_.size()) {
      if (pending_[i] != '\x1b') {
        ++i;
        continue;
      }
      if (i + 1 >= pending_.size()) break;
      const char kind = pending_[i + 1];
      if (kind == '[') {
        std::size_t end = i + 2;
        while (end < pending_.size() && pending_[end] >= 0x20 && pending_[end] <= 0x3F) ++end;
        if (end >= pending_.size()) break;
        controlSequence(pending_.substr(i + 2, end - i - 2), pending_[end]);
        i = end + 1;
      } else if (kind == 'P' || kind == '_' || kind == ']') {
        const std::size_t end = pending_.find("\x1b\\", i + 2);
        if (end == std::string::npos) break;
        string(kind, pending_.substr(i + 2, end - i - 2));
        i = end + 2;
      } else {
        i += 2;
      }
    }
    pending_.erase(0, i);
  }

 protected:
  virtual void string(char kind, const std::string& content) = 0;
  int row_ = 0, column_ = 0;

 private:
  void controlSequence(const std::string& parameters, char final) {
    if (final != 'H') return;
    int row = 1, column = 1;
    std::sscanf(parameters.c_str(), "%d;%d", &row, &column);
    row_ = std::max(row, 1) - 1;
    column_ = std::max(column, 1) - 1;
  }
  std::string pending_;
};

// A sixel image as a VT340 (and xterm) draws it: its pixels, and whether each was set. Its
// unset pixels are the background's (register 0) unless its second parameter is 1, where
// they are left as they were. nullopt for what is no sixel image.
struct SixelImage {
  int width = 0, height = 0;
  bool keepsUnset = false;
  std::vector<std::uint8_t> rgb;  // width * height * 3
  std::vector<char> set;          // width * height
};

inline std::optional<SixelImage> decodeSixelImage(const std::string& content) {
  // content: parameters, 'q', then the data (the string's own ESC P and ST left out).
  const std::size_t q = content.find('q');
  if (q == std::string::npos) return std::nullopt;
  int p1 = 0, p2 = 0;
  std::sscanf(content.substr(0, q).c_str(), "%d;%d", &p1, &p2);
  SixelImage image;
  image.keepsUnset = p2 == 1;
  std::vector<std::array<std::uint8_t, 3>> registers(256, {0, 0, 0});
  struct Dot {
    int x, y, reg;
  };
  std::vector<Dot> dots;
  int x = 0, band = 0, reg = 0, declaredWidth = 0, declaredHeight = 0;
  std::size_t i = q + 1;
  const auto numbers = [&](std::vector<int>& out) {
    out.clear();
    int value = 0;
    bool any = false;
    while (i < content.size() && ((content[i] >= '0' && content[i] <= '9') || content[i] == ';')) {
      if (content[i] == ';') {
        out.push_back(value);
        value = 0;
        any = false;
      } else {
        value = value * 10 + (content[i] - '0');
        any = true;
      }
      ++i;
    }
    if (any || !out.empty()) out.push_back(value);
  };
  std::vector<int> n;
  while (i < content.size()) {
    const char c = content[i];
    if (c == '"') {
      ++i;
      numbers(n);
      if (n.size() >= 4) {
        declaredWidth = n[2];
        declaredHeight = n[3];
      }
    } else if (c == '#') {
      ++i;
      numbers(n);
      if (n.empty() || n[0] < 0 || n[0] > 255) return std::nullopt;
      reg = n[0];
      if (n.size() >= 5 && n[1] == 2) {
        for (int k = 0; k < 3; ++k) {
          registers[static_cast<std::size_t>(reg)][static_cast<std::size_t>(k)] =
              static_cast<std::uint8_t>((n[static_cast<std::size_t>(k) + 2] * 255 + 50) / 100);
        }
      }
    } else if (c == '!') {
      ++i;
      numbers(n);
      if (n.empty() || i >= content.size()) return std::nullopt;
      const int bits = content[i] - 63;
      for (int k = 0; k < n[0]; ++k, ++x) {
        for (int b = 0; b < 6; ++b) {
          if (bits >> b & 1) dots.push_back({x, band * 6 + b, reg});
        }
      }
      ++i;
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else if (c >= 63 && c <= 126) {
      const int bits = c - 63;
      for (int b = 0; b < 6; ++b) {
        if (bits >> b & 1) dots.push_back({x, band * 6 + b, reg});
      }
      ++x;
      ++i;
    } else {
      ++i;
    }
  }
  image.width = declaredWidth;
  image.height = declaredHeight;
  for (const Dot& d : dots) {
    image.width = std::max(image.width, d.x + 1);
    image.height = std::max(image.height, d.y + 1);
  }
  image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
  image.set.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  if (!image.keepsUnset) {
    for (int y = 0; y < declaredHeight; ++y) {
      for (int px = 0; px < declaredWidth; ++px) {
        const std::size_t at = static_cast<std::size_t>(y) * image.width + px;
        std::memcpy(&image.rgb[at * 3], registers[0].data(), 3);
        image.set[at] = 1;
      }
    }
  }
  for (const Dot& d : dots) {
    const std::size_t at = static_cast<std::size_t>(d.y) * image.width + d.x;
    std::memcpy(&image.rgb[at * 3], registers[static_cast<std::size_t>(d.reg)].data(), 3);
    image.set[at] = 1;
  }
  return image;
}

// The pixels of a terminal of `columns` x `rows` cells of `cellWidth` x `cellHeight` pixels
// that the sixel images in its input draw, each with its top left at the cell the cursor was
// at, later ones over earlier ones (and, where an image leaves pixels unset, the earlier ones
// showing), as xterm draws them.
class SixelScreen : public SequenceReader {
 public:
  SixelScreen(int columns, int rows, int cellWidth, int cellHeight)
      : cellWidth_(cellWidth),
        cellHeight_(cellHeight),
        pixels_(columns * cellWidth, rows * cellHeight) {}

  const RgbPicture& pixels() const { return pixels_; }
  int images() const { return images_; }
  int failures() const { return failures_; }
  int imagesLeavingPixelsUnset() const { return leaving_; }

 protected:
  void string(char kind, const std::string& content) override {
    if (kind != 'P') return;
    const std::optional<SixelImage> image = decodeSixelImage(content);
    if (!image) {
      ++failures_;
      return;
    }
    ++images_;
    if (image->keepsUnset && image->width * image->height > 1) ++leaving_;  // not the tiny ones
    const int left = column_ * cellWidth_, top = row_ * cellHeight_;
    for (int y = 0; y < image->height && top + y < pixels_.height; ++y) {
      for (int x = 0; x < image->width && left + x < pixels_.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * image->width + x;
        if (image->set[at] != 0) std::memcpy(pixels_.at(left + x, top + y), &image->rgb[at * 3], 3);
      }
    }
  }

 private:
  int cellWidth_, cellHeight_;
  RgbPicture pixels_;
  int images_ = 0, failures_ = 0, leaving_ = 0;
};

// The image libsixel's decoder makes of sixels, as RGB: a reading of them that is not ours.
inline std::optional<RgbPicture> decodeWithLibsixel(const std::string& sixels) {
  std::string bytes = sixels;
  unsigned char* indices = nullptr;
  unsigned char* palette = nullptr;
  int width = 0, height = 0, colours = 0;
  if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), &indices, &width, &height,
                                    &palette, &colours, nullptr))) {
    return std::nullopt;
  }
  RgbPicture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::memcpy(picture.at(x, y), &palette[indices[static_cast<std::size_t>(y) * width + x] * 3],
                  3);
    }
  }
  std::free(indices);
  std::free(palette);
  return picture;
}

// Kitty's image of the given id as its commands leave it: transmitted (a=T, PNG), its root
// frame edited (a=f, r=1, x, y), and where it was placed.
class KittyScreen : public SequenceReader {
 public:
  explicit KittyScreen(std::uint32_t id) : id_(std::to_string(id)) {}

  const RgbPicture& image() const { return image_; }
  int transmissions() const { return transmissions_; }
  int edits() const { return edits_; }
  int deletions() const { return deletions_; }
  // Edits sent in more than one piece, which kitty 0.26 takes for a new image.
  int editsInPieces() const { return editsInPieces_; }
  int failures() const { return failures_; }
  int placedColumn() const { return placedColumn_; }
  int placedRow() const { return placedRow_; }

 protected:
  void string(char kind, const std::string& content) override {
    if (kind != '_' || content.empty() || content[0] != 'G') return;
    const std::size_t semicolon = content.find(';');
    std::map<std::string, std::string> keys;
    const std::string control =
        content.substr(1, semicolon == std::string::npos ? std::string::npos : semicolon - 1);
    for (std::size_t at = 0; at <= control.size();) {
      const std::size_t comma = std::min(control.find(',', at), control.size());
      const std::string pair = control.substr(at, comma - at);
      const std::size_t equals = pair.find('=');
      if (equals != std::string::npos) keys[pair.substr(0, equals)] = pair.substr(equals + 1);
      at = comma + 1;
    }
    if (pieces_.empty() && pieceCount_ == 0) first_ = keys;
    if (semicolon != std::string::npos) pieces_ += content.substr(semicolon + 1);
    ++pieceCount_;
    if (keys.count("m") != 0 && keys["m"] == "1") return;
    if (pieceCount_ > 1 && first_["a"] == "f") ++editsInPieces_;
    pieceCount_ = 0;
    std::map<std::string, std::string> command = first_;
    std::string data;
    data.swap(pieces_);
    first_.clear();
    if (command["a"] == "d") {
      ++deletions_;
      return;
    }
    if (command["i"] != id_) return;
    gsize length = 0;
    guchar* decoded = g_base64_decode(data.c_str(), &length);
    const std::string png(reinterpret_cast<const char*>(decoded), length);
    g_free(decoded);
    const std::optional<RgbPicture> picture = decodePng(png);
    if (!picture) {
      ++failures_;
      return;
    }
    if (command["a"] == "T") {
      ++transmissions_;
      image_ = *picture;
      placedColumn_ = column_;
      placedRow_ = row_;
    } else if (command["a"] == "f" && command["r"] == "1") {
      ++edits_;
      const int x0 = std::atoi(command["x"].c_str()), y0 = std::atoi(command["y"].c_str());
      for (int y = 0; y < picture->height && y0 + y < image_.height; ++y) {
        for (int x = 0; x < picture->width && x0 + x < image_.width; ++x) {
          std::memcpy(image_.at(x0 + x, y0 + y), picture->at(x, y), 3);
        }
      }
    }
  }

 private:
  std::string id_;
  RgbPicture image_;
  std::map<std::string, std::string> first_;
  std::string pieces_;
  int transmissions_ = 0, edits_ = 0, deletions_ = 0, failures_ = 0, editsInPieces_ = 0;
  int pieceCount_ = 0;
  int placedColumn_ = -1, placedRow_ = -1;
};

// The character cells of a terminal of `columns` x `rows` as libvterm shows them.
class CellTerminal {
 public:
  struct Cell {
    std::uint32_t character = 0;
    std::uint32_t foreground = 0, background = 0;  // 0xRRGGBB
    bool operator==(const Cell&) const = default;
    // Whether the two look alike: a space shows no foreground, a full block no background.
    bool looksLike(const Cell& other) const {
      return character == other.character &&
             (character == 0x2588 || background == other.background) &&
             (character == ' ' || character == 0 || foreground == other.foreground);
    }
  };

  CellTerminal(int columns, int rows) : columns_(columns), rows_(rows) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~CellTerminal() { vterm_free(vt_); }
  CellTerminal(const CellTerminal&) = delete;
  CellTerminal& operator=(const CellTerminal&) = delete;

  void read(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  Cell at(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    Cell c;
    c.character = cell.chars[0];
    VTermColor fg = cell.fg, bg = cell.bg;
    vterm_screen_convert_color_to_rgb(screen_, &fg);
    vterm_screen_convert_color_to_rgb(screen_, &bg);
    c.foreground = static_cast<std::uint32_t>(fg.rgb.red) << 16 | fg.rgb.green << 8 | fg.rgb.blue;
    c.background = static_cast<std::uint32_t>(bg.rgb.red) << 16 | bg.rgb.green << 8 | bg.rgb.blue;
    return c;
  }

  std::vector<Cell> cells() const {
    std::vector<Cell> all;
    for (int row = 0; row < rows_; ++row) {
      for (int column = 0; column < columns_; ++column) all.push_back(at(column, row));
    }
    return all;
  }

 private:
  int columns_, rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace testing_support
