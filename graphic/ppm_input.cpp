// SPDX-License-Identifier: GPL-2.0-or-later
#include "ppm_input.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "byte_order.h"
#include "failure.h"

namespace quillon {

namespace {

constexpr std::size_t longest_word = 9;
constexpr int largest_width = 320;
constexpr int largest_height = 200;

fatal_error ppm_error(const char* message) { return fatal_error(status_ppm, message); }

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<long> decimal(const std::string& text) {
  const std::size_t digits_from = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (digits_from == text.size()) return std::nullopt;
  for (std::size_t i = digits_from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  return std::strtol(text.c_str(), nullptr, 10);  // at most 9 characters: always in range
}

// The header's words, read from the stream. Nothing is held beyond one word of at most 9
// characters and, while a comment is read, its first two words, so a file of any length is
// read in bounded memory; a word is given up at its 10th character.
class header_reader {
 public:
  explicit header_reader(std::FILE* in) : in_(in) {}

  // The next word. The character that ended it is consumed: after the last word it is the one
  // white-space character that ends the header. A file that ends before any character of the
  // word gives the empty word.
  std::string word() {
    int c = next();
    while (c != EOF && is_space(c)) c = next();
    std::string text;
    while (c != EOF && !is_space(c)) {
      if (text.size() == longest_word)
        throw ppm_error("PPM header word longer than 9 characters\n");
      text.push_back(static_cast<char>(c));
      c = next();
    }
    return text;
  }

  long number() {
    const std::string text = word();
    if (text.empty()) throw ppm_error("Error reading file\n");
    if (auto value = decimal(text)) return *value;
    throw ppm_error("PPM header value is not a decimal integer\n");
  }

  const std::optional<std::pair<std::int16_t, std::int16_t>>& point() const { return point_; }

 private:
  // The next character of the header, a whole comment read as the line end that closes it.
  int next() {
    const int c = std::getc(in_);
    return c == '#' ? comment() : c;
  }

  // Reads a comment up to its line end and takes its insertion point when it is the first
  // comment made of exactly two integers.
  int comment() {
    struct comment_word {
      std::string text;  // at most 9 characters are kept
      bool integer = true;
      bool too_long = false;
    } words[2];
    int count = 0;
    bool in_word = false;
    int c = std::getc(in_);
    for (; c != EOF && c != '\n' && c != '\r'; c = std::getc(in_)) {
      if (is_space(c)) {
        in_word = false;
        continue;
      }
      if (!in_word) {
        in_word = true;
        ++count;
      }
      if (count > 2) continue;
      comment_word& word = words[count - 1];
      const bool sign = word.text.empty() && (c == '+' || c == '-');
      if (!sign && (c < '0' || c > '9')) word.integer = false;
      if (word.text.size() == longest_word) {
        word.too_long = true;
      } else {
        word.text.push_back(static_cast<char>(c));
      }
    }
    if (!point_ && count == 2 && words[0].integer && words[1].integer) {
      const auto x = decimal(words[0].text);
      const auto y = decimal(words[1].text);
      if (x && y) {
        if (words[0].too_long || words[1].too_long || *x < INT16_MIN || *x > INT16_MAX ||
            *y < INT16_MIN || *y > INT16_MAX) {
          throw ppm_error("PPM header comment holds an insertion point beyond 16 bits\n");
        }
        point_.emplace(static_cast<std::int16_t>(*x), static_cast<std::int16_t>(*y));
      }
    }
    return c == EOF ? EOF : '\n';
  }

  std::FILE* in_;
  std::optional<std::pair<std::int16_t, std::int16_t>> point_;
};

struct ppm_header {
  long width = 0;
  long height = 0;
  long largest = 0;
  std::optional<std::pair<std::int16_t, std::int16_t>> point;
};

ppm_header read_header(std::FILE* in) {
  // The magic: the first word, which a comment cannot precede; anything but "P6" (a longer
  // word too, given up at its 10th character) is another format.
  int c = std::getc(in);
  while (c != EOF && is_space(c)) c = std::getc(in);
  std::string magic;
  while (c != EOF && !is_space(c) && c != '#' && magic.size() <= longest_word) {
    magic.push_back(static_cast<char>(c));
    c = std::getc(in);
  }
  if (magic != "P6") throw ppm_error("Only RAWBITS ppm files accepted (for now)\n");
  if (c == '#') std::ungetc(c, in);

  header_reader reader(in);
  ppm_header header;
  header.width = reader.number();
  header.height = reader.number();
  header.largest = reader.number();
  header.point = reader.point();
  return header;
}

}  // namespace

matched_image read_ppm(std::FILE* in, color_matcher& matcher) {
  const ppm_header header = read_header(in);
  if (header.width > largest_width || header.height > largest_height) {
    throw ppm_error("Input drawing must be less than or equal to 320x200\n");
  }
  if (header.width < 1 || header.height < 1) {
    throw ppm_error("Input drawing must be at least 1x1\n");
  }
  if (header.largest < 1 || header.largest > 65535) {
    throw ppm_error("PPM largest sample value must be 1 to 65535\n");
  }

  matched_image image;
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.file_point = header.point;
  const std::size_t pixels = static_cast<std::size_t>(image.width * image.height);
  image.map = allocate_buffer<std::uint8_t>(pixels, 0, "Can't allocate map buffer\n", status_ppm);
  image.invis =
      allocate_buffer<std::uint8_t>(pixels, 0, "Can't allocate invis buffer\n", status_ppm);

  const std::size_t sample_size = header.largest < 256 ? 1 : 2;
  bytes raster(pixels * 3 * sample_size);
  if (std::fread(raster.data(), 1, raster.size(), in) != raster.size()) {
    throw ppm_error("Error reading file\n");
  }
  const auto largest = static_cast<std::uint32_t>(header.largest);
  const auto sample = [&](std::size_t n) -> std::uint8_t {
    const std::uint32_t value = sample_size == 1 ? raster[n] : load_be16(raster.data() + 2 * n);
    if (value > largest) throw ppm_error("PPM sample value above the largest sample value\n");
    if (largest == 255) return static_cast<std::uint8_t>(value);
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
  };
  // Neighbouring pixels are mostly of one colour. A pixel of the colour just matched takes the
  // same index without asking the matcher again: the answer would be the same, and a match
  // leaves nothing behind that changes the next match of that colour.
  bool matched_any = false;
  rgb matched{};
  std::uint8_t matched_index = 0;
  const auto take = [&](std::size_t n, rgb color) {
    if (color == transparent_color) {
      image.invis[n] = 1;
      return;
    }
    if (!matched_any || color != matched) {
      matched_any = true;
      matched = color;
      matched_index = matcher.match_color(color);
    }
    image.map[n] = matched_index;
  };
  if (sample_size == 1 && largest == 255) {
    // The file as the extraction writes it, each byte a sample as it stands.
    for (std::size_t n = 0; n < pixels; ++n) {
      take(n, {raster[3 * n], raster[3 * n + 1], raster[3 * n + 2]});
    }
  } else {
    for (std::size_t n = 0; n < pixels; ++n) {
      take(n, {sample(3 * n), sample(3 * n + 1), sample(3 * n + 2)});
    }
  }
  return image;
}

}  // namespace quillon
