// SPDX-License-Identifier: GPL-2.0-or-later
#include "cp437.h"

#include <array>

namespace platform {

namespace {

// The glyphs of the bytes below 32 and of 127, and the whole upper half.
constexpr std::array<char32_t, 32> kLow = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr char32_t kDelete = U'\u2302';

// The position is the mapping in both directions: entry i belongs to byte 128 + i, so 0x9C is
// entry 28, U+00A3. The entries must stay distinct, since the way back stops at the first match.
constexpr std::array<char32_t, 128> kHigh = {
    // 0x80
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 0x90
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u20A7',
    U'\u0192',
    // 0xA0
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 0xB0
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u2561',
    U'\u2562',
    U'\u2556',
    U'\u2555',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u255C',
    U'\u255B',
    U'\u2510',
    // 0xC0
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u255E',
    U'\u255F',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u2567',
    // 0xD0
    U'\u2568',
    U'\u2564',
    U'\u2565',
    U'\u2559',
    U'\u2558',
    U'\u2552',
    U'\u2553',
    U'\u256B',
    U'\u256A',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u258C',
    U'\u2590',
    U'\u2580',
    // 0xE0
    U'\u03B1',
    U'\u00DF',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u221E',
    U'\u03C6',
    U'\u03B5',
    U'\u2229',
    // 0xF0
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

// The line-drawing bytes 0xB3-0xDA by the shape they draw.
enum class Shape { kVertical, kHorizontal, kOther };

Shape LineShape(std::uint8_t code) {
  // The single and the double line of each direction count as one shape; corners, tees and crosses
  // fall to kOther.
  if (code == 0xB3 || code == 0xBA) return Shape::kVertical;
  if (code == 0xC4 || code == 0xCD) return Shape::kHorizontal;
  return Shape::kOther;
}

bool IsLineDrawing(std::uint8_t code) { return code >= 0xB3 && code <= 0xDA; }
bool IsBlock(std::uint8_t code) { return (code >= 0xB0 && code <= 0xB2) || code >= 0xDB; }

// One character decoded from UTF-8: the character, or nothing for an ill-formed sequence, and
// the bytes it took. An ill-formed sequence takes its longest start that could still have been
// well-formed (at least one byte), so that one mark stands for it.
struct Decoded {
  std::optional<char32_t> character;
  // At least 1 even for an ill-formed sequence, so a caller that skips this many bytes makes
  // progress.
  std::size_t length;
};

// The text must not be empty, as the lead byte is read at once. For E2 82 AC the lead leaves the
// value 2 with two bytes to follow; 82 makes it 0x82 and AC makes it 0x20AC, with length 3.
Decoded DecodeUtf8(std::string_view text) {
  // A plain char may be signed, and bytes from 0x80 up would then compare as negative numbers.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  // The continuation bytes that follow the lead, and the range of the first of them, which
  // rules out overlong forms, the surrogates and code points past U+10FFFF.
  std::size_t follow = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    value = lead & 0x0F;
    // E0 followed by a byte below A0 would encode a value under U+0800, which fits two bytes.
    if (lead == 0xE0) low = 0xA0;
    // ED A0 would begin the surrogates at U+D800.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    value = lead & 0x07;
    // F0 followed by a byte below 90 would encode a value under U+10000, which fits three bytes.
    if (lead == 0xF0) low = 0x90;
    // F4 90 would begin at U+110000, past the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    // This takes in stray continuation bytes, C0 and C1, which could only start overlong forms,
    // and F5 and above, which lie past the Unicode range.
    return {std::nullopt, 1};
  }
  for (std::size_t i = 1; i <= follow; ++i) {
    // The offending byte is not counted, so decoding resumes on it: E2 82 41 gives one ill-formed
    // sequence of length 2, and the 41 is then read as "A". A text that ends too early stops here
    // in the same way.
    if (i >= text.size() || byte(i) < low || byte(i) > high) return {std::nullopt, i};
    value = (value << 6) | (byte(i) & 0x3F);
    // The narrowed range holds for the first continuation byte only; later ones may be anything
    // from 80 to BF.
    low = 0x80;
    high = 0xBF;
  }
  return {value, follow + 1};
}

}  // namespace

// Bytes 32 to 126 are the same in ASCII and Unicode, so they need no table and pass through at the
// end.
char32_t Cp437ToUnicode(std::uint8_t code) {
  if (code < 32) return kLow[code];
  if (code == 127) return kDelete;
  if (code > 127) return kHigh[code - 128];
  return code;
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
  if (character >= 32 && character < 127) return static_cast<std::uint8_t>(character);
  // Only the upper half is searched. The glyphs of kLow and kDelete have no way back: byte 1 shows
  // U+263A, but U+263A gives nothing here.
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == character) return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

// Each round turns one decoded character, or one ill-formed sequence, into exactly one byte. C3 A9
// decodes to U+00E9 and becomes the single byte 0x82; the euro sign, which the table lacks,
// becomes one mark rather than three.
std::string Cp437FromUtf8(std::string_view utf8) {
  std::string shown;
  while (!utf8.empty()) {
    const Decoded decoded = DecodeUtf8(utf8);
    const std::optional<std::uint8_t> code =
        decoded.character ? UnicodeToCp437(*decoded.character) : std::nullopt;
    shown += static_cast<char>(code.value_or(kNoGlyphMark));
    utf8.remove_prefix(decoded.length);
  }
  return shown;
}

// Bytes below 32 come out as their glyphs, not as controls: 0x0A becomes U+25D9 and not a line
// break. Such bytes therefore do not survive a trip through here and back through Cp437FromUtf8.
std::string Utf8FromCp437(std::string_view cp437) {
  std::string text;
  for (const char c : cp437) {
    char bytes[4];
    // The length must be passed along because EncodeUtf8 writes no terminating zero.
    text.append(bytes, EncodeUtf8(Cp437ToUnicode(static_cast<std::uint8_t>(c)), bytes));
  }
  return text;
}

// The limits follow from the payload bits: one byte holds 7, two hold 11, three hold 16 and four
// hold 21. U+2502 takes three: its top 4 bits give E2, the next 6 give 94 and the last 6 give 82.
// The character is expected to be a valid code point, up to U+10FFFF.
std::size_t EncodeUtf8(char32_t character, char out[4]) {
  const auto c = static_cast<std::uint32_t>(character);
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

char Cp437AcsLetter(std::uint8_t code) {
  // Joins are grouped by the directions of their arms, so single, double and mixed forms share a
  // letter: 0xB4, 0xB5, 0xB6 and 0xB9 all give 'u'.
  switch (code) {
    case 0xB3:
    case 0xBA:
      return 'x';  // vertical
    case 0xC4:
    case 0xCD:
      return 'q';  // horizontal
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB9:
      return 'u';  // tee pointing left
    case 0xC3:
    case 0xC6:
    case 0xC7:
    case 0xCC:
      return 't';  // tee pointing right
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return 'v';  // tee pointing up
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return 'w';  // tee pointing down
    case 0xB7:
    case 0xB8:
    case 0xBB:
    case 0xBF:
      return 'k';  // upper right corner
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xD9:
      return 'j';  // lower right corner
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return 'm';  // lower left corner
    case 0xC9:
    case 0xD5:
    case 0xD6:
    case 0xDA:
      return 'l';  // upper left corner
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return 'n';  // cross
    case 0xB0:
    case 0xB1:
    case 0xB2:
      // The three densities become indistinguishable here.
      return 'a';  // shades
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
      // Half blocks are drawn as whole ones, as the set has no letter for a half.
      return '0';  // blocks
    case 0x04:
      return '`';  // diamond
    case 0x07:
    case 0xF9:
    case 0xFA:
      return '~';  // bullet
    case 0x18:
      return '-';  // arrows
    case 0x19:
      return '.';
    case 0x1A:
      return '+';
    case 0x1B:
      return ',';
    case 0x9C:
      return '}';  // pound sign
    case 0xE3:
      return '{';  // pi
    case 0xF1:
      return 'g';  // plus-minus
    case 0xF2:
      return 'z';  // greater or equal
    case 0xF3:
      return 'y';  // less or equal
    case 0xF8:
      return 'f';  // degree
    default:
      return 0;
  }
}

char Cp437ToAscii(std::uint8_t code) {
  if (code >= 32 && code < 127) return static_cast<char>(code);
  if (code == 0 || code == 255) return ' ';
  if (IsBlock(code)) return '#';
  if (IsLineDrawing(code)) {
    // LineShape gives kOther for every byte that is not a straight line, so it is asked only once
    // the byte is known to be line drawing; otherwise letters would turn into '+'.
    switch (LineShape(code)) {
      case Shape::kVertical:
        return '|';
      case Shape::kHorizontal:
        return '-';
      case Shape::kOther:
        return '+';
    }
  }
  // Accented letters end here too, as do the glyphs of bytes 1 to 31 and 127: 0x82 is not reduced
  // to a plain "e".
  return '?';
}

}  // namespace platform
