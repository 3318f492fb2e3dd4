#include "ppm_input.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

#include "failure.h"

namespace quillon {

namespace {

constexpr std::size_t longest_word = 9;
constexpr int largest_width = 320;
constexpr int largest_height = 200;

fatal_error ppm_error(const char* message) { return fatal_error(status_ppm, message); }

// The header's words, read from the stream; the white space that ends a word is left unread,
// so the one byte between header and raster can be skipped afterwards.
class header_reader {
 public:
  explicit header_reader(std::FILE* in) : in_(in) {}

  // The next word, or nullopt when it is longer than 9 characters (the rest of it is consumed).
  // A file that ends before any character of the word gives the empty word.
  std::optional<std::string> word() {
    int c = std::getc(in_);
    while (c != EOF && std::isspace(c)) c = std::getc(in_);
    std::string text;
    while (c != EOF && !std::isspace(c)) {
      text.push_back(static_cast<char>(c));
      c = std::getc(in_);
    }
    if (c != EOF) std::ungetc(c, in_);
    if (text.size() > longest_word) return std::nullopt;
    return text;
  }

  // A word that must be there: a header that ends early is a read error.
  std::string required_word() {
    auto text = word();
    if (!text) throw ppm_error("PPM header word longer than 9 characters\n");
    if (text->empty()) throw ppm_error("Error reading file\n");
    return *text;
  }

  // A word that must be a decimal integer; inside the comment any other word is a comment of
  // another form, and elsewhere a word beginning with '#' is a second comment.
  long number(bool in_comment) {
    const std::string text = required_word();
    if (auto value = decimal(text)) return *value;
    if (in_comment || text.front() == '#') {
      throw ppm_error("PPM header comment must be \"# x y\"\n");
    }
    throw ppm_error("PPM header value is not a decimal integer\n");
  }

  static std::optional<long> decimal(const std::string& text) {
    std::size_t digits_from = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (digits_from == text.size()) return std::nullopt;
    for (std::size_t i = digits_from; i < text.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    return std::strtol(text.c_str(), nullptr, 10);  // at most 9 characters: always in range
  }

 private:
  std::FILE* in_;
};

struct ppm_header {
  long width = 0;
  long height = 0;
  long ppm_x = 0;
  long ppm_y = 0;
  long largest = 0;
};

ppm_header read_header(std::FILE* in) {
  header_reader reader(in);
  const auto magic = reader.word();
  if (!magic || *magic != "P6") throw ppm_error("Only RAWBITS ppm files accepted (for now)\n");

  ppm_header header;
  const std::string second = reader.required_word();
  if (second == "#") {
    header.ppm_x = reader.number(true);
    header.ppm_y = reader.number(true);
    if (header.ppm_x < INT16_MIN || header.ppm_x > INT16_MAX || header.ppm_y < INT16_MIN ||
        header.ppm_y > INT16_MAX) {
      throw ppm_error("PPM header comment must be \"# x y\"\n");
    }
    header.width = reader.number(false);
  } else if (auto width = header_reader::decimal(second)) {
    header.width = *width;
  } else if (second.front() == '#') {
    throw ppm_error("PPM header comment must be \"# x y\"\n");
  } else {
    throw ppm_error("PPM header value is not a decimal integer\n");
  }
  header.height = reader.number(false);
  header.largest = reader.number(false);
  return header;
}

}  // namespace

ppm_image read_ppm(std::FILE* in, color_matcher& matcher) {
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

  ppm_image image;
  image.width = static_cast<int>(header.width);
  image.height = static_cast<int>(header.height);
  image.ppm_x = static_cast<std::int16_t>(header.ppm_x);
  image.ppm_y = static_cast<std::int16_t>(header.ppm_y);
  const std::size_t pixels = static_cast<std::size_t>(image.width * image.height);
  image.map = allocate_buffer<std::uint8_t>(pixels, 0, "Can't allocate map buffer\n", status_ppm);
  image.invis =
      allocate_buffer<std::uint8_t>(pixels, 0, "Can't allocate invis buffer\n", status_ppm);

  std::getc(in);  // the single white-space character that ends the header

  const std::size_t sample_size = header.largest < 256 ? 1 : 2;
  bytes raster(pixels * 3 * sample_size);
  if (std::fread(raster.data(), 1, raster.size(), in) != raster.size()) {
    throw ppm_error("Error reading file\n");
  }
  const auto largest = static_cast<std::uint32_t>(header.largest);
  const auto sample = [&](std::size_t n) -> std::uint8_t {
    const std::uint32_t value =
        sample_size == 1 ? raster[n]
                         : static_cast<std::uint32_t>(raster[2 * n] << 8 | raster[2 * n + 1]);
    if (value > largest) throw ppm_error("PPM sample value above the largest sample value\n");
    if (largest == 255) return static_cast<std::uint8_t>(value);
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
  };
  for (std::size_t n = 0; n < pixels; ++n) {
    const rgb color{sample(3 * n), sample(3 * n + 1), sample(3 * n + 2)};
    if (color == transparent_color) {
      image.invis[n] = 1;
    } else {
      image.map[n] = matcher.match_color(color);
    }
  }
  return image;
}

ppm_image load_ppm(const std::string& path, const palette& colors) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"),
                                                           &std::fclose);
  if (!in) throw fatal_error(status_input, "Input file not found, aborting...\n");
  color_matcher matcher(colors);
  return read_ppm(in.get(), matcher);
}

}  // namespace quillon
