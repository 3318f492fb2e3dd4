// SPDX-License-Identifier: GPL-2.0-or-later
#include "color_match.h"

#include <cpuid.h>

#include <array>
#include <bit>
#include <limits>
#include <new>
#include <vector>

#include "failure.h"

namespace quillon {
namespace {

// Whether the processor runs AVX2 and the system keeps the wide registers. Asked when a matcher
// is made, never at start-up: a run that matches no colour asks nothing (each CPUID is a trap
// to the hypervisor on a virtual machine).
bool processor_runs_avx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) {
    return false;
  }
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr unsigned sse_and_avx_state = 6;
  if ((low & sse_and_avx_state) != sse_and_avx_state) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}

// Every lane set to the smallest lane, in halving steps to keep the chain of waits short. Taken
// and given back in place, since a vector argument would change with the target.
template <typename vector>
[[gnu::always_inline]] inline void spread_minimum(vector& values) {
  vector other = __builtin_shufflevector(values, values, 4, 5, 6, 7, 0, 1, 2, 3);
  values = other < values ? other : values;
  other = __builtin_shufflevector(values, values, 2, 3, 0, 1, 6, 7, 4, 5);
  values = other < values ? other : values;
  other = __builtin_shufflevector(values, values, 1, 0, 3, 2, 5, 4, 7, 6);
  values = other < values ? other : values;
}

}  // namespace

// What the matcher keeps: the palette laid out for the vector search, the exact colours, and
// the caches that the searches fill (the boxes' candidates and rgbmap).
class color_matcher::tables {
 public:
  explicit tables(const palette& colors);

  std::uint8_t match_color(rgb color);

  // The index nearest to `color` without the cache (rgbmap).
  std::uint8_t nearest_index(rgb color) const;

  // The first index of `color` when it is exactly a palette colour, else -1.
  int exact_index(rgb color) const {
    const std::uint32_t key = key_of(color);
    for (std::size_t slot = slot_of(key);; slot = (slot + 1) % exact_slots) {
      if (exact_keys_[slot] == key) return exact_indices_[slot];
      if (exact_keys_[slot] == 0) return -1;
    }
  }

  static std::size_t cell_of(rgb color) {
    return static_cast<std::size_t>(color.red >> 3) << 10 |
           static_cast<std::size_t>(color.green >> 3) << 5 |
           static_cast<std::size_t>(color.blue >> 3);
  }

 private:
  static constexpr std::size_t lane_count = 8;
  static constexpr std::size_t lane_groups = 256 / lane_count;
  typedef float lanes __attribute__((vector_size(lane_count * sizeof(float))));
  typedef std::int32_t lane_codes __attribute__((vector_size(lane_count * sizeof(float))));

  // The search is cut to the entries that can be nearest to some colour of a box, a cube of
  // 32 values a side (512 boxes). The entry whose farthest point of the box is nearest bounds
  // the distance of the nearest entry from any colour of the box; an entry whose nearest point
  // of the box lies beyond that bound can be nearest to none of them, nor tie with it.
  // A box's candidates are gathered when a colour of the box is first searched.
  static constexpr std::size_t box_count = 512;
  static std::size_t box_of(rgb color) {
    return static_cast<std::size_t>(color.red >> 5) << 6 |
           static_cast<std::size_t>(color.green >> 5) << 3 |
           static_cast<std::size_t>(color.blue >> 5);
  }
  void gather_candidates(std::size_t box) const;
  // nearest_index built twice: for AVX2, and for any x86-64 processor.
  std::uint8_t nearest_index_avx2(rgb color) const;
  std::uint8_t nearest_index_any(rgb color) const;
  std::uint8_t nearest_index_body(rgb color) const;

  // The candidates of a box in groups of lanes that the distance loop computes at once: each
  // channel times 16, so that the distance comes out times 256 with room for the palette index
  // below it; a group that is not full repeats the box's first candidate.
  struct candidate_group {
    lanes red;
    lanes green;
    lanes blue;
    lane_codes index;
  };

  // The palette's colours, each with its first index, in a table of open addressing: a key is
  // the colour's 24 bits with bit 24 set, so that 0 marks an empty slot. 256 colours fill at
  // most half of it.
  static constexpr std::size_t exact_slots = 512;
  static std::uint32_t key_of(rgb color) {
    return 1u << 24 | static_cast<std::uint32_t>(color.red) << 16 |
           static_cast<std::uint32_t>(color.green) << 8 | color.blue;
  }
  static std::size_t slot_of(std::uint32_t key) { return (key * 2654435761u) >> 23; }
  std::array<std::uint32_t, exact_slots> exact_keys_{};
  std::array<std::uint8_t, exact_slots> exact_indices_{};

  palette colors_;
  bool avx2_;
  // The palette in palette order, one array per channel, for gathering candidates.
  std::array<lanes, lane_groups> red_{};
  std::array<lanes, lane_groups> green_{};
  std::array<lanes, lane_groups> blue_{};
  // Room for every box holding the whole palette, taken at once so that gathering never
  // allocates; box_groups_ 0 marks a box not gathered yet.
  mutable std::vector<candidate_group> candidates_;
  mutable std::array<std::uint16_t, box_count> box_first_{};
  mutable std::array<std::uint8_t, box_count> box_groups_{};
  std::vector<std::uint8_t> rgbmap_;
};

color_matcher::tables::tables(const palette& colors)
    : colors_(colors),
      avx2_([] {
        static const bool runs_avx2 = processor_runs_avx2();
        return runs_avx2;
      }()),
      rgbmap_(allocate_buffer<std::uint8_t>(32768, 0, "Failed to allocate space for rgbmap\n",
                                            status_input)) {
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const std::uint32_t key = key_of(colors[i]);
    std::size_t slot = slot_of(key);
    while (exact_keys_[slot] != 0 && exact_keys_[slot] != key) slot = (slot + 1) % exact_slots;
    if (exact_keys_[slot] == 0) {  // a later entry of the same colour keeps the first index
      exact_keys_[slot] = key;
      exact_indices_[slot] = static_cast<std::uint8_t>(i);
    }
    red_[i / lane_count][i % lane_count] = colors[i].red;
    green_[i / lane_count][i % lane_count] = colors[i].green;
    blue_[i / lane_count][i % lane_count] = colors[i].blue;
  }
  try {
    candidates_.reserve(box_count * lane_groups);
  } catch (const std::bad_alloc&) {
    throw fatal_error(status_input, "Failed to allocate space for rgbmap\n");
  }
}

void color_matcher::tables::gather_candidates(std::size_t box) const {
  const lanes low_red = lanes{} + static_cast<float>((box >> 6) * 32);
  const lanes low_green = lanes{} + static_cast<float>((box >> 3 & 7) * 32);
  const lanes low_blue = lanes{} + static_cast<float>((box & 7) * 32);
  const lanes high_red = low_red + 31.0f;
  const lanes high_green = low_green + 31.0f;
  const lanes high_blue = low_blue + 31.0f;
  // Squared distances, exact in single precision (at most 195075).
  std::array<lanes, lane_groups> nearest_point;
  lanes bound = lanes{} + 1e9f;
  for (std::size_t group = 0; group < lane_groups; ++group) {
    const lanes above_red = red_[group] - low_red;
    const lanes below_red = high_red - red_[group];
    const lanes above_green = green_[group] - low_green;
    const lanes below_green = high_green - green_[group];
    const lanes above_blue = blue_[group] - low_blue;
    const lanes below_blue = high_blue - blue_[group];
    // The farthest point of the box, then the nearest (none of a channel inside the box).
    const lanes far_red = above_red > below_red ? above_red : below_red;
    const lanes far_green = above_green > below_green ? above_green : below_green;
    const lanes far_blue = above_blue > below_blue ? above_blue : below_blue;
    const lanes farthest = far_red * far_red + far_green * far_green + far_blue * far_blue;
    bound = farthest < bound ? farthest : bound;
    const lanes outside_red = above_red < 0 ? above_red : below_red < 0 ? below_red : lanes{};
    const lanes outside_green = above_green < 0   ? above_green
                                : below_green < 0 ? below_green
                                                  : lanes{};
    const lanes outside_blue = above_blue < 0 ? above_blue : below_blue < 0 ? below_blue : lanes{};
    nearest_point[group] =
        outside_red * outside_red + outside_green * outside_green + outside_blue * outside_blue;
  }
  spread_minimum(bound);
  const float reach = bound[0];

  // One bit an entry, in palette order, read out a set bit at a time.
  const lane_codes lane_bits = {1, 2, 4, 8, 16, 32, 64, 128};
  std::array<std::uint64_t, 4> wanted{};
  for (std::size_t group = 0; group < lane_groups; ++group) {
    lane_codes bits = (nearest_point[group] <= reach) & lane_bits;
    bits |= __builtin_shufflevector(bits, bits, 4, 5, 6, 7, 0, 1, 2, 3);
    bits |= __builtin_shufflevector(bits, bits, 2, 3, 0, 1, 6, 7, 4, 5);
    bits |= __builtin_shufflevector(bits, bits, 1, 0, 3, 2, 5, 4, 7, 6);
    wanted[group / 8] |= static_cast<std::uint64_t>(bits[0]) << (group % 8 * 8);
  }
  std::array<std::uint8_t, 256> listed;
  std::size_t count = 0;
  for (std::size_t word = 0; word < wanted.size(); ++word) {
    for (std::uint64_t bits = wanted[word]; bits != 0; bits &= bits - 1) {
      listed[count++] = static_cast<std::uint8_t>(word * 64 + std::countr_zero(bits));
    }
  }
  const std::size_t groups = (count + lane_count - 1) / lane_count;
  const std::size_t first = candidates_.size();
  candidates_.resize(first + groups);
  for (std::size_t k = 0; k < groups * lane_count; ++k) {
    const std::uint8_t i = listed[k < count ? k : 0];
    candidate_group& group = candidates_[first + k / lane_count];
    group.red[k % lane_count] = 16.0f * colors_[i].red;
    group.green[k % lane_count] = 16.0f * colors_[i].green;
    group.blue[k % lane_count] = 16.0f * colors_[i].blue;
    group.index[k % lane_count] = i;
  }
  box_first_[box] = static_cast<std::uint16_t>(first);
  box_groups_[box] = static_cast<std::uint8_t>(groups);
}

std::uint8_t color_matcher::tables::nearest_index(rgb color) const {
  return avx2_ ? nearest_index_avx2(color) : nearest_index_any(color);
}

__attribute__((target("avx2"))) std::uint8_t color_matcher::tables::nearest_index_avx2(
    rgb color) const {
  return nearest_index_body(color);
}

std::uint8_t color_matcher::tables::nearest_index_any(rgb color) const {
  return nearest_index_body(color);
}

[[gnu::always_inline]] inline std::uint8_t color_matcher::tables::nearest_index_body(
    rgb color) const {
  // Each lane keeps the smallest code it has seen: the distance times 256 plus the palette
  // index, so that the smallest code is the smallest distance with the lowest index among
  // those at that distance. That is the answer of a search over indices 0..255 that keeps only
  // strictly smaller distances. Single precision holds every distance times 256 (at most
  // 195075 * 256, a multiple of 256) exactly.
  const std::size_t box = box_of(color);
  if (box_groups_[box] == 0) gather_candidates(box);
  const lanes r = lanes{} + 16.0f * color.red;
  const lanes g = lanes{} + 16.0f * color.green;
  const lanes b = lanes{} + 16.0f * color.blue;
  lane_codes nearest = lane_codes{} + std::numeric_limits<std::int32_t>::max();
  const candidate_group* group = &candidates_[box_first_[box]];
  for (const candidate_group* end = group + box_groups_[box]; group != end; ++group) {
    const lanes dr = r - group->red;
    const lanes dg = g - group->green;
    const lanes db = b - group->blue;
    const lane_codes code =
        __builtin_convertvector(db * db + dr * dr + dg * dg, lane_codes) + group->index;
    nearest = code < nearest ? code : nearest;
  }
  spread_minimum(nearest);
  return static_cast<std::uint8_t>(nearest[0] & 255);
}

std::uint8_t color_matcher::tables::match_color(rgb color) {
  if (const int exact = exact_index(color); exact >= 0) return static_cast<std::uint8_t>(exact);
  std::uint8_t& cell = rgbmap_[cell_of(color)];
  if (cell != 0) return cell;
  cell = nearest_index(color);
  return cell;
}

color_matcher::color_matcher(const palette& colors) {
  // The tables are the colour cache as much as rgbmap is, and fail with its message.
  try {
    tables_ = std::make_unique<tables>(colors);
  } catch (const std::bad_alloc&) {
    throw fatal_error(status_input, "Failed to allocate space for rgbmap\n");
  }
}

color_matcher::~color_matcher() = default;

std::uint8_t color_matcher::match_color(rgb color) { return tables_->match_color(color); }

std::uint8_t color_matcher::nearest_index(rgb color) const { return tables_->nearest_index(color); }

}  // namespace quillon
