// SPDX-License-Identifier: GPL-2.0-or-later
// Every failure of the real binary, one scratch directory per case: the exact exit status, the
// exact standard error and output, and afterwards every file in the directory byte-identical
// and no file added.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "fixtures.h"
#include "png_files.h"
#include "wad_edit.h"

namespace qtest {
namespace {

// The expected text is compared byte for byte, so the three leading blank lines and the two
// trailing ones count as well. Rows for a bad argument put their message and an empty line before
// it. It must stand above the table, because the rows copy it while the file's globals are
// initialised from top to bottom.
const std::string usage =
    "\n"
    "\n"
    "\n"
    "Usage:\n"
    "QUILLON graphic_name [-s ppm_file] [-e ppm_file] [-i insert_point] [-v]\n"
    "\n"
    "graphic_name:   Graphic name from DOOM directory\n"
    "-s          :   Store ppm_file into DOOM WAD\n"
    "                Input files must be in Portable Pixel Map format (PPM);\n"
    "                resolution of 320x200 or less\n"
    "-e          :   Extract graphic from DOOM WAD\n"
    "                in PPM format.  Will not\n"
    "                overwrite existing file\n"
    "-i          :   Insertion point (x,y).  Default is middle of bottom line\n"
    "                (x/2,y)\n"
    "-v          :   Verbose list of graphic size, insertion point, allocation\n"
    "\n"
    "\n";

using setup_fn = std::function<void(const scratch_dir&)>;

// One row of the table, filled by position in braces, so a new field has to go at the end with a
// default or each row must change. The status alone does not identify a failure: 3, for example,
// stands for a missing WAD as well as for an invalid picture size, and the text tells them apart.
struct failure_case {
  // Serves both as the name of the scratch directory and as the last part of the test's name, so
  // it must be unique in the table and made of letters, digits and underscores.
  const char* name;
  // Runs before the first snapshot, so whatever it creates belongs to the state the program has to
  // leave untouched.
  setup_fn setup;
  std::vector<std::string> args;
  int status;
  std::string err;  // "$0" stands for the program's path
  // The default lets a row leave standard output away, which then has to be empty. The
  // post_beyond_last_column row sets it, since that message is expected there and not on standard
  // error.
  std::string out = "";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// failure_case. Without it a failing case would be printed as a dump of the struct's raw bytes.
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

void put(const scratch_dir& dir, const std::string& name, const Bytes& bytes) {
  wadtools::WriteFileBytes(dir / name, bytes);
}

// Builds a setup step and does not touch the disk itself: the files appear when the test calls the
// returned function with its directory.
setup_fn with_wad(Bytes wad, std::vector<std::pair<std::string, Bytes>> files = {}) {
  // Captures by copy, because the step runs long after this call has returned and its parameters
  // are gone. References here would dangle.
  return [wad, files](const scratch_dir& dir) {
    put(dir, "doom.wad", wad);
    for (const auto& [name, bytes] : files) put(dir, name, bytes);
  };
}

// Builds the WAD afresh on each call. Rows, expected messages and the last test call it separately
// and compare the results, so it has to yield the same bytes each time. The lump PIC takes 30
// bytes, the size the store messages quote.
Bytes standard_wad() { return game_wad({{"PIC", two_by_three_lump()}}).Build(); }

// Bytes 8 to 11 of a WAD header hold the directory's offset, little-endian. The messages about
// overlapping lumps add 20 to it or take 10 off, so they stay right when the contents of the
// standard WAD change size.
std::uint32_t directory_of_standard() { return wadtools::GetLe32(standard_wad(), 8); }

// A sprite range opened by its marker, as in the game's WADs.
Bytes marker_wad() {
  // Both markers are entries without data, which is why the messages for S_START speak of a lump
  // of 0 bytes.
  return game_wad({{"S_START", {}}, {"PIC", two_by_three_lump()}, {"S_END", {}}}).Build();
}

// The usual starting point of a row: a good doom.wad, plus the input or output files the case
// needs, so that the failure comes from the arguments or from those files.
setup_fn standard(std::vector<std::pair<std::string, Bytes>> files = {}) {
  return with_wad(standard_wad(), std::move(files));
}

// Turns an in-place change into an expression, so a damaged WAD can be written directly inside a
// table row.
template <typename Edit>
Bytes edited(Bytes wad, Edit edit) {
  // The edit must take its argument by reference, since its return value is ignored. It works on
  // this function's own copy, so the caller's WAD stays as it was.
  edit(wad);
  return wad;
}

// Makes a picture whose header may claim anything: width, height, two offsets of zero and four
// bytes per column, followed by the given column data. The column offsets stay 0 and do not point
// at that data. For width 1 the table ends at byte 12, where the columns begin.
Bytes lump_with_header(std::int16_t width, std::int16_t height, Bytes columns) {
  // A width of zero or less gets no column table. Converted to size_t without this check, a
  // negative width would ask for an enormous buffer. Width 4097 gives 8 + 16388 = 16396 bytes
  // before the column data.
  Bytes lump(8 + 4 * static_cast<std::size_t>(width > 0 ? width : 0), 0);
  wadtools::PutLe16(lump, 0, static_cast<std::uint16_t>(width));
  // The cast keeps the bit pattern, so height -1 is stored as 0xFFFF, and the expected message
  // shows it as -1 again.
  wadtools::PutLe16(lump, 2, static_cast<std::uint16_t>(height));
  lump.insert(lump.end(), columns.begin(), columns.end());
  return lump;
}

// Suits headers and short rasters written as literals. A zero byte inside a literal would end the
// text there, because the conversion to std::string stops at it, so binary rasters go through
// ppm_file instead.
Bytes ppm_text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A 320x200 image whose even rows are opaque and odd rows transparent: 501 bytes a column.
std::vector<std::vector<int>> striped_rows() {
  // 320x200 is the largest size the program accepts, so the size check lets this image through and
  // the overflow arises later, in the encoding.
  std::vector<std::vector<int>> rows(200, std::vector<int>(320, 9));
  // Isolates each opaque pixel in its column, so no two share a post. That leaves 100 posts of 5
  // bytes, one of them the pixel, and the end marker: 100 * 5 + 1 = 501 bytes.
  for (std::size_t r = 1; r < rows.size(); r += 2) rows[r].assign(320, -1);
  return rows;
}

// The two compbuf cases expect the overflow at column 159 with 79659 bytes used, which is 159 *
// 501. Changing the stripes changes both numbers in those messages. The PNG case takes the same
// rows, so both input formats have to end alike.
Bytes striped_ppm() { return ppm_of(striped_rows()); }

// Unlike with_wad this writes no doom.wad, so a -w case that passes shows that the program got to
// its message without one.
setup_fn with_named(std::vector<std::pair<std::string, Bytes>> files) {
  return [files](const scratch_dir& dir) {
    for (const auto& [name, bytes] : files) put(dir, name, bytes);
  };
}

// A PWAD with the picture PIC and the given lumps before it.
Bytes pwad_with_pic(const std::vector<std::pair<std::string, Bytes>>& lumps = {}) {
  // Without extra lumps the result has neither PLAYPAL nor COLORMAP. Cases pass those in one at a
  // time to get from the missing palette to the missing colormap.
  wadtools::WadBuilder builder;
  builder.Magic("PWAD");
  for (const auto& [name, data] : lumps) builder.Add(name, data);
  // PIC comes last, so lumps given by the caller stand before it in the directory.
  return builder.Add("PIC", two_by_three_lump()).Build();
}

// Lumps that are no pictures, the picture-like ones by their name or place.
Bytes named_kinds_wad() {
  // The whole lump has 30 bytes. Dropping the last one leaves 29, the number the message for CUT
  // quotes, and a second column that runs to the lump's end without being closed.
  Bytes cut = two_by_three_lump();
  cut.pop_back();  // the last column's end marker
  wadtools::WadBuilder builder;
  // With both lumps present the -w cases need no -p, and a refusal concerns the named lump and not
  // a missing palette.
  builder.Add("PLAYPAL", playpal_lump()).Add("COLORMAP", colormap_lump());
  builder.Add("S_START", {}).Add("S_END", {}).Add("MAP01", {});
  // The data is a valid picture on purpose: a check that merely tried to decode it would accept
  // this lump, so the refusal has to come from the name.
  builder.Add("LINEDEFS", two_by_three_lump());
  // FLAT1 also holds valid picture data, and its name says nothing. What makes it a flat is its
  // place between F_START and F_END, so the order of these three calls matters.
  builder.Add("F_START", {}).Add("FLAT1", two_by_three_lump()).Add("F_END", {});
  // Twelve bytes, more than a picture header needs, so the length does not rule the lump out. The
  // expected message gives failed decoding as the reason and not the name.
  builder.Add("DSPISTOL", Bytes{3, 0, 0x11, 0x2B, 4, 0, 0, 0, 0x80, 0x80, 0x80, 0x80});
  // SHORT has 7 bytes, one fewer than the 8 of a picture header, which makes it the longest lump
  // that is too short to be a picture.
  builder.Add("SHORT", Bytes{1, 0, 1, 0, 0, 0, 0}).Add("CUT", cut);
  return builder.Build();
}

// An RGB PNG of working palette colours (-1 the transparent colour).
Bytes png_of(const std::vector<std::vector<int>>& rows) {
  // The width is taken from the first row, so there must be at least one row and the others must
  // have the same length.
  png::samples image{static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 3, 8, {}};
  for (const auto& row : rows) {
    std::vector<std::uint16_t> samples;
    for (const int index : row) {
      // A negative index has no palette entry. It is written as the colour that stands for
      // transparency, so transparent pixels reach the program as ordinary RGB values.
      const quillon::rgb c = index < 0 ? quillon::transparent_color : working_color(index);
      samples.insert(samples.end(), {c.red, c.green, c.blue});
    }
    image.rows.push_back(samples);
  }
  return png::file(image, 2, false);
}

// Each row is a complete run of the program, and ValuesIn reads the table while the globals are
// being initialised, so it must stay above the instantiation. Where a message quotes a size or an
// offset, that number follows from the lump built in the same row, and both have to change
// together.
const failure_case cases[] = {
    // Command line: status 1, the usage text.
    {"no_arguments", standard(), {}, 1, usage},
    {"options_without_name", standard(), {"-v", "-e", "x.ppm"}, 1, usage},
    {"empty_store_name",
     standard(),
     {"pic", "-s", ""},
     1,
     "Empty file name after -s\n\n" + usage},
    {"empty_extract_name",
     standard(),
     {"-E", "", "pic"},
     1,
     "Empty file name after -E\n\n" + usage},
    {"iwad_without_wad",
     standard(),
     {"-p", "doom.wad", "pic", "-e", "x.ppm"},
     1,
     "Option -p needs -w: the IWAD is the one the WAD named with -w is played with\n\n" + usage},
    {"list_with_extract",
     standard(),
     {"-l", "-e", "x.ppm"},
     1,
     "Option -l only lists: it takes neither -s nor -e\n\n" + usage},
    {"unknown_option", standard(), {"-q", "help1"}, 1, "$0: invalid option -- 'q'\n" + usage},
    {"missing_argument",
     standard(),
     {"help1", "-e"},
     1,
     "$0: option requires an argument -- 'e'\n" + usage},
    {"insert_point_one_number",
     standard(),
     {"-i", "10", "help1"},
     1,
     "Invalid Insertion Point\n\n" + usage},
    {"insert_point_zero_x",
     standard(),
     {"-i0,5", "help1"},
     1,
     "Invalid Insertion Point\n\n" + usage},
    {"insert_point_zero_y",
     standard(),
     {"-I", "5,0", "help1"},
     1,
     "Invalid Insertion Point\n\n" + usage},
    {"insert_point_no_digits",
     standard(),
     {"-i", "x,y", "help1"},
     1,
     "Invalid Insertion Point\n\n" + usage},
    {"insert_point_beyond_16_bits",
     standard(),
     {"-i", "40000,1", "help1"},
     1,
     "Invalid Insertion Point\n\n" + usage},

    // The WAD and its palette.
    {"no_wad", [](const scratch_dir&) {}, {"help1"}, 3, "doom.wad or doom1.wad not found\n"},
    {"wad_is_a_directory",
     [](const scratch_dir& dir) { std::filesystem::create_directory(dir / "doom.wad"); },
     {"help1"},
     3,
     "doom.wad or doom1.wad not found\n"},
    {"wrong_wad_name",
     [](const scratch_dir& dir) { put(dir, "doom2.wad", standard_wad()); },
     {"help1"},
     3,
     "doom.wad or doom1.wad not found\n"},
    {"first_entry_not_playpal",
     with_wad(edited(standard_wad(), [](Bytes& w) { rename_entry(w, "PLAYPAL", "PLAYPALS"); })),
     {"help1"},
     1,
     "Color Palette not found\n"},
    {"second_entry_not_colormap",
     with_wad(edited(standard_wad(), [](Bytes& w) { rename_entry(w, "COLORMAP", "COLORMA"); })),
     {"help1", "-v"},
     1,
     "Color Map not found\n"},
    {"wad_shorter_than_header",
     with_wad(Bytes{'I', 'W', 'A', 'D', 9}),
     {"help1"},
     1,
     "Color Palette not found\n"},
    {"wad_ends_inside_second_entry",
     with_wad(
         edited(standard_wad(), [](Bytes& w) { w.resize(wadtools::GetLe32(w, 8) + 16 + 10); })),
     {"help1"},
     1,
     "Color Map not found\n"},
    {"palette_data_past_end",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) { wadtools::PutLe32(w, entry_at(w, "PLAYPAL"), 0x7FFFFFF0); })),
     {"help1"},
     1,
     "Color Palette not found\n"},
    {"colormap_data_past_end",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) { wadtools::PutLe32(w, entry_at(w, "COLORMAP"), 0xFFFFFFFF); })),
     {"help1"},
     1,
     "Color Map not found\n"},

    // Lump search: status 8.
    {"name_before_help1", standard(), {"-e", "x.ppm", "playpal"}, 8, "Failed to locate: PLAYPAL\n"},
    {"name_after_f_end", standard(), {"after", "-v"}, 8, "Failed to locate: AFTER\n"},
    {"name_of_nine_letters", standard(), {"-v", "PICTURES1"}, 8, "Failed to locate: PICTURES1\n"},
    {"no_help1",
     with_wad(edited(standard_wad(), [](Bytes& w) { rename_entry(w, "HELP1", "HELP2"); })),
     {"-v", "pic"},
     8,
     "Failed to locate start of entries\n"},
    {"negative_entry_count",
     with_wad(edited(standard_wad(), [](Bytes& w) { set_entry_count(w, 0xFFFFFFFF); })),
     {"-v", "pic"},
     8,
     "Failed to locate start of entries\n"},
    {"no_f_end",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) {
                       // With no F_END left, the search has no end marker to stop at and runs
                       // through the whole directory. That leads to the message "Failed to locate
                       // sprite", while a name missing from an intact WAD gives plain "Failed to
                       // locate".
                       rename_entry(w, "F_END", "F_START");
                       rename_entry(w, "AFTER", "LAST");
                     })),
     {"-v", "nope"},
     8,
     "Failed to locate sprite: NOPE\n"},
    {"directory_past_end_of_file",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) {
                       rename_entry(w, "F_END", "F_START");
                       // At 16 bytes an entry, 40000 entries would take 640000 bytes, more than
                       // the file holds. The search has to end at the end of the file, with the
                       // same message as for a directory that is merely searched through.
                       set_entry_count(w, 40000);
                     })),
     {"-e", "x.ppm", "nope"},
     8,
     "Failed to locate sprite: NOPE\n"},
    {"directory_past_end_before_help1",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) {
                       rename_entry(w, "HELP1", "HELP2");
                       // This is the largest count a signed 32-bit field can hold, and multiplied
                       // by 16 it no longer fits in 32 bits. Since HELP1 is gone too, the search
                       // for the start must end because the file does. The row
                       // negative_entry_count covers the other side of the sign.
                       set_entry_count(w, 0x7FFFFFFF);
                     })),
     {"-e", "out.ppm", "pic"},
     8,
     "Failed to locate start of entries\n"},

    // Extraction.
    {"output_exists",
     standard({{"out.ppm", ppm_text("keep me")}}),
     {"pic", "-e", "out.ppm"},
     5,
     "File out.ppm exists, will not overwrite\n"},
    {"png_output_exists",
     standard({{"out.png", ppm_text("keep me")}}),
     {"pic", "-e", "out.png"},
     5,
     "File out.png exists, will not overwrite\n"},
    {"output_is_a_directory",
     [](const scratch_dir& dir) {
       put(dir, "doom.wad", standard_wad());
       // A directory counts as an existing output just as a file does, so the case expects status
       // 5 and not the 11 of a file that can't be created.
       std::filesystem::create_directory(dir / "sub");
     },
     {"pic", "-e", "sub"},
     5,
     "File sub exists, will not overwrite\n"},
    {"output_cannot_be_created",
     standard(),
     {"pic", "-e", "nodir/out.ppm"},
     11,
     "Can't create nodir/out.ppm: No such file or directory\n"},
    {"post_beyond_last_column",
     with_wad(game_wad({{"PIC", lump_with_header(1, 3, {2, 2, 9, 9, 9, 9, 0xFF})}}).Build()),
     {"pic", "-e", "out.ppm"},
     10,
     "",
     "Graphbuf overflow\n"},
    {"picture_width_zero",
     with_wad(game_wad({{"PIC", lump_with_header(0, 3, {0xFF})}}).Build()),
     {"pic", "-e", "out.ppm"},
     3,
     "Graphic PIC has an invalid size 0 x 3\n"},
    {"picture_height_negative",
     with_wad(game_wad({{"PIC", lump_with_header(2, -1, {0xFF, 0xFF})}}).Build()),
     {"pic", "-e", "out.ppm"},
     3,
     "Graphic PIC has an invalid size 2 x -1\n"},
    {"wad_ends_inside_column_data",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) {
                       Bytes cut = two_by_three_lump();
                       // The header and two column offsets take 8 + 2 * 4 = 16 bytes, so 25 leaves
                       // them whole and cuts the column data after 9 of its 14 bytes.
                       cut.resize(25);
                       move_to_end(w, "PIC", cut);
                     })),
     {"pic", "-e", "out.ppm"},
     3,
     "WAD ends inside the graphic PIC\n"},
    {"wad_ends_inside_picture_header",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) {
                       move_to_end(w, "PIC", {2, 0, 3});
                       // The size field lies 4 bytes into the entry. Claiming 8 bytes gets past
                       // the check for lumps smaller than a picture header, so what stops the run
                       // is the file ending after 3 of them.
                       wadtools::PutLe32(w, entry_at(w, "PIC") + 4, 8);
                     })),
     {"pic", "-v"},
     3,
     "WAD ends inside the graphic PIC\n"},
    {"picture_wider_than_4096",
     with_wad(game_wad({{"PIC", lump_with_header(4097, 1, Bytes(4097, 0xFF))}}).Build()),
     {"pic", "-e", "out.ppm"},
     3,
     "Graphic PIC has an invalid size 4097 x 1\n"},
    {"picture_claiming_32767_square",
     with_wad(game_wad({{"PIC", lump_with_header(32767, 32767, {})}}).Build()),
     {"pic", "-e", "out.ppm"},
     3,
     "Graphic PIC has an invalid size 32767 x 32767\n"},

    // Markers and lumps smaller than a picture header are no pictures, on every path.
    {"extract_marker",
     with_wad(marker_wad()),
     {"s_start", "-e", "out.ppm"},
     3,
     "Graphic S_START is not a picture: its lump has 0 bytes\n"},
    {"store_into_marker",
     with_wad(marker_wad(), {{"in.ppm", ppm_of({{1}})}}),
     {"s_start", "-s", "in.ppm"},
     3,
     "Graphic S_START is not a picture: its lump has 0 bytes\n"},
    {"report_on_marker",
     with_wad(marker_wad()),
     {"s_start", "-v"},
     3,
     "Graphic S_START is not a picture: its lump has 0 bytes\n"},
    {"store_into_seven_byte_lump",
     with_wad(game_wad({{"PIC", Bytes(7, 1)}}).Build(), {{"in.ppm", ppm_of({{1}})}}),
     {"pic", "-s", "in.ppm"},
     3,
     "Graphic PIC is not a picture: its lump has 7 bytes\n"},

    // A store whose lump lies outside the WAD's data.
    {"store_over_the_header",
     with_wad(edited(standard_wad(), [](Bytes& w) { wadtools::PutLe32(w, entry_at(w, "PIC"), 0); }),
              {{"in.ppm", ppm_of({{1}})}}),
     {"pic", "-s", "in.ppm"},
     3,
     "Graphic PIC is not stored: its lump (offset 0, 30 bytes) overlaps the WAD's header\n"},
    {"store_over_the_directory",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) {
                       // The first field of an entry is the lump's offset. Twenty bytes into the
                       // directory is inside its second entry, so the lump starts within the
                       // directory itself.
                       wadtools::PutLe32(w, entry_at(w, "PIC"), wadtools::GetLe32(w, 8) + 20);
                     }),
              {{"in.ppm", ppm_of({{1}})}}),
     {"pic", "-s", "in.ppm"},
     3,
     "Graphic PIC is not stored: its lump (offset " + std::to_string(directory_of_standard() + 20) +
         ", 30 bytes) overlaps the WAD's directory\n"},
    {"store_ending_in_the_directory",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) {
                       // The lump starts 10 bytes before the directory, so a check of the start
                       // alone would pass it. Its 30 bytes reach 20 bytes into the directory.
                       wadtools::PutLe32(w, entry_at(w, "PIC"), wadtools::GetLe32(w, 8) - 10);
                     }),
              {{"in.ppm", ppm_of({{1}})}}),
     {"pic", "-s", "in.ppm"},
     3,
     "Graphic PIC is not stored: its lump (offset " + std::to_string(directory_of_standard() - 10) +
         ", 30 bytes) overlaps the WAD's directory\n"},
    {"store_past_the_end",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) {
                       // 0xFFFFFF00 is 4294967040, the number in the message, so the offset has to
                       // be read as unsigned: as a signed value it would be -256. Adding the 30
                       // bytes does not wrap around in 32 bits.
                       wadtools::PutLe32(w, entry_at(w, "PIC"), 0xFFFFFF00);
                     }),
              {{"in.ppm", ppm_of({{1}})}}),
     {"pic", "-s", "in.ppm"},
     3,
     "Graphic PIC is not stored: its lump (offset 4294967040, 30 bytes) runs past the end of "
     "the WAD\n"},
    {"store_running_past_the_end",
     with_wad(edited(standard_wad(),
                     [](Bytes& w) {
                       // Moving no data to the end sets the offset to the file's size without
                       // making the file longer, which is why the message can use the size of the
                       // unedited WAD.
                       move_to_end(w, "PIC", {});
                       // The lump now starts exactly at the end of the file and claims 1000 bytes,
                       // so its size and not its offset puts it outside.
                       wadtools::PutLe32(w, entry_at(w, "PIC") + 4, 1000);
                     }),
              {{"in.ppm", ppm_of({{1}})}}),
     {"pic", "-s", "in.ppm"},
     3,
     "Graphic PIC is not stored: its lump (offset " + std::to_string(standard_wad().size()) +
         ", 1000 bytes) runs past the end of the WAD\n"},

    // PPM input: status 2 and 6.
    {"input_missing",
     standard(),
     {"pic", "-s", "in.ppm"},
     2,
     "Input file not found, aborting...\n"},
    {"plain_ppm",
     standard({{"in.ppm", ppm_text("P3\n1 1 255\n0 0 0\n")}}),
     {"pic", "-s", "in.ppm"},
     6,
     "Only RAWBITS ppm files accepted (for now)\n"},
    {"graymap",
     standard({{"in.ppm", ppm_text("P5 1 1 255\n\x10")}}),
     {"pic", "-s", "in.ppm"},
     6,
     "Only RAWBITS ppm files accepted (for now)\n"},
    {"empty_input",
     standard({{"in.ppm", {}}}),
     {"pic", "-s", "in.ppm"},
     6,
     "Only RAWBITS ppm files accepted (for now)\n"},
    {"too_wide",
     standard({{"in.ppm", ppm_file("P6 321 1 255\n", Bytes(963, 1))}}),
     {"pic", "-s", "in.ppm"},
     6,
     "Input drawing must be less than or equal to 320x200\n"},
    {"too_high",
     standard({{"in.ppm", ppm_file("P6 1 201 255\n", Bytes(603, 1))}}),
     {"pic", "-s", "in.ppm"},
     6,
     "Input drawing must be less than or equal to 320x200\n"},
    {"width_zero",
     standard({{"in.ppm", ppm_text("P6 0 3 255\n")}}),
     {"pic", "-s", "in.ppm"},
     6,
     "Input drawing must be at least 1x1\n"},
    {"height_negative",
     standard({{"in.ppm", ppm_text("P6\n# 1 2\n3 -3 255\n")}}),
     {"pic", "-s", "in.ppm"},
     6,
     "Input drawing must be at least 1x1\n"},
    {"raster_one_byte_short",
     standard({{"in.ppm", ppm_file("P6 2 3 255\n", Bytes(17, 1))}}),
     {"pic", "-s", "in.ppm"},
     6,
     "Error reading file\n"},
    {"header_ends_early",
     standard({{"in.ppm", ppm_text("P6\n# 1 3\n2 3")}}),
     {"pic", "-s", "in.ppm"},
     6,
     "Error reading file\n"},
    {"header_word_of_ten_characters",
     standard({{"in.ppm", ppm_text("P6 0000000002 3 255\n")}}),
     {"pic", "-s", "in.ppm"},
     6,
     "PPM header word longer than 9 characters\n"},
    // A comment runs to the line end, so the header's numbers inside it are not read.
    {"comment_holding_the_header",
     standard({{"in.ppm", ppm_text("P6 #1 3 2 3 255\n")}}),
     {"pic", "-s", "in.ppm"},
     6,
     "Error reading file\n"},
    {"comment_point_beyond_16_bits",
     standard({{"in.ppm", ppm_file("P6\n# 40000 1\n1 1 255\n", Bytes(3, 1))}}),
     {"pic", "-s", "in.ppm"},
     6,
     "PPM header comment holds an insertion point beyond 16 bits\n"},
    {"comment_point_of_ten_digits",
     standard({{"in.ppm", ppm_file("P6\n# 0000000001 1\n1 1 255\n", Bytes(3, 1))}}),
     {"pic", "-s", "in.ppm"},
     6,
     "PPM header comment holds an insertion point beyond 16 bits\n"},
    {"input_is_a_fifo",
     [](const scratch_dir& dir) {
       put(dir, "doom.wad", standard_wad());
       // Opening a FIFO for reading normally blocks until a writer comes, and here none does, so
       // the program has to refuse it without waiting. The exception reports a failed setup as
       // such, before a confusing mismatch of messages can.
       if (::mkfifo((dir / "in.ppm").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
     },
     {"pic", "-s", "in.ppm"},
     2,
     "Input file not found, aborting...\n"},
    {"input_is_a_device", standard(), {"pic", "-s", "/dev/zero"}, 2,
     "Input file not found, aborting...\n"},
    {"input_is_a_directory",
     [](const scratch_dir& dir) {
       put(dir, "doom.wad", standard_wad());
       std::filesystem::create_directory(dir / "in.ppm");
     },
     {"pic", "-s", "in.ppm"},
     2,
     "Input file not found, aborting...\n"},
    {"width_not_decimal",
     standard({{"in.ppm", ppm_text("P6 2x 3 255\n")}}),
     {"pic", "-s", "in.ppm"},
     6,
     "PPM header value is not a decimal integer\n"},
    {"largest_value_not_decimal",
     standard({{"in.ppm", ppm_text("P6 2 3 0x10\n")}}),
     {"pic", "-s", "in.ppm"},
     6,
     "PPM header value is not a decimal integer\n"},
    {"largest_value_zero",
     standard({{"in.ppm", ppm_file("P6 1 1 0\n", Bytes(3, 0))}}),
     {"pic", "-s", "in.ppm"},
     6,
     "PPM largest sample value must be 1 to 65535\n"},
    {"largest_value_beyond_16_bits",
     standard({{"in.ppm", ppm_file("P6 1 1 65536\n", Bytes(6))}}),
     {"pic", "-s", "in.ppm"},
     6,
     "PPM largest sample value must be 1 to 65535\n"},
    {"sample_above_largest_value",
     standard({{"in.ppm", ppm_file("P6 1 1 15\n", {1, 16, 1})}}),
     {"pic", "-s", "in.ppm"},
     6,
     "PPM sample value above the largest sample value\n"},

    // Encoding and storing.
    {"compbuf_overflow",
     standard({{"in.ppm", striped_ppm()}}),
     {"pic", "-s", "in.ppm"},
     9,
     "compbuf overflow\ni:x 159:320 79659\n"},
    {"compbuf_overflow_from_png",
     standard({{"in.png", png_of(striped_rows())}}),
     {"pic", "-s", "in.png"},
     9,
     "compbuf overflow\ni:x 159:320 79659\n"},
    // An -e file that exists stops the run before the store writes anything.
    {"store_and_extract_to_the_same_file",
     standard({{"in.ppm", ppm_of({{1, 2, 3}, {4, 5, 6}})}}),
     {"pic", "-s", "in.ppm", "-e", "in.ppm"},
     5,
     "File in.ppm exists, will not overwrite\n"},
    {"store_then_extract_to_an_existing_file",
     standard({{"in.ppm", ppm_of({{1, 2, 3}, {4, 5, 6}})}, {"out.ppm", ppm_text("keep")}}),
     {"pic", "-e", "out.ppm", "-s", "in.ppm"},
     5,
     "File out.ppm exists, will not overwrite\n"},
    {"store_and_extract_to_the_same_png",
     standard({{"in.png", png_of({{1, 2, 3}, {4, 5, 6}})}}),
     {"pic", "-s", "in.png", "-e", "in.png"},
     5,
     "File in.png exists, will not overwrite\n"},
    {"png_store_name_not_found",
     standard({{"in.png", png_of({{1}})}}),
     {"nope", "-s", "in.png"},
     8,
     "Failed to locate: NOPE\n"},
    {"store_name_not_found",
     standard({{"in.ppm", ppm_of({{1}})}}),
     {"nope", "-s", "in.ppm"},
     8,
     "Failed to locate: NOPE\n"},

    // A WAD named with -w, and -p's IWAD.
    {"named_wad_missing",
     standard(),
     {"-w", "mod.wad", "pic", "-e", "x.ppm"},
     3,
     "Can't open the WAD mod.wad: No such file or directory\n"},
    {"named_wad_missing_for_the_listing",
     standard(),
     {"-w", "mod.wad", "-l"},
     3,
     "Can't open the WAD mod.wad: No such file or directory\n"},
    {"named_wad_is_a_directory",
     [](const scratch_dir& dir) { std::filesystem::create_directory(dir / "mod.wad"); },
     {"-w", "mod.wad", "pic", "-v"},
     3,
     "Can't open the WAD mod.wad: not a regular file\n"},
    {"named_wad_is_not_a_wad",
     with_named({{"mod.wad", ppm_of({{1}})}}),
     {"-w", "mod.wad", "-l"},
     3,
     "mod.wad is not a WAD\n"},
    {"named_wad_directory_past_the_end",
     with_named({{"mod.wad", edited(standard_wad(), [](Bytes& w) { w.resize(w.size() - 1); })}}),
     {"-w", "mod.wad", "pic", "-e", "x.ppm"},
     3,
     "mod.wad: its directory runs past the end of the file\n"},
    {"named_wad_negative_entry_count",
     with_named({{"mod.wad", edited(standard_wad(), [](Bytes& w) { set_entry_count(w, 0xFFFFFFFF); })}}),
     {"-w", "mod.wad", "-l"},
     3,
     "mod.wad is not a WAD\n"},
    {"iwad_missing",
     with_named({{"mod.wad", pwad_with_pic()}}),
     {"-w", "mod.wad", "-p", "doom2.wad", "pic", "-v"},
     3,
     "Can't open the IWAD doom2.wad: No such file or directory\n"},
    {"pwad_without_palette_and_without_iwad",
     with_named({{"mod.wad", pwad_with_pic()}}),
     {"-w", "mod.wad", "pic", "-e", "x.ppm"},
     1,
     "mod.wad has no PLAYPAL: give the IWAD it is played with, with -p IWAD\n"},
    {"pwad_without_colormap",
     with_named({{"mod.wad", pwad_with_pic({{"PLAYPAL", playpal_lump()}})}}),
     {"-w", "mod.wad", "pic", "-e", "x.ppm"},
     1,
     "mod.wad has no COLORMAP: give the IWAD it is played with, with -p IWAD\n"},
    {"neither_wad_has_a_palette",
     with_named({{"mod.wad", pwad_with_pic()}, {"other.wad", pwad_with_pic()}}),
     {"-w", "mod.wad", "-p", "other.wad", "pic", "-e", "x.ppm"},
     1,
     "Neither mod.wad nor other.wad has a PLAYPAL\n"},
    {"new_pwad_without_iwad",
     with_named({{"in.ppm", ppm_of({{1}})}}),
     {"-w", "mod.wad", "pic", "-s", "in.ppm"},
     1,
     "mod.wad has no PLAYPAL: give the IWAD it is played with, with -p IWAD\n"},
    {"new_pwad_from_a_broken_file",
     with_named({{"doom2.wad", standard_wad()}, {"in.ppm", ppm_text("P3\n1 1 255\n0 0 0\n")}}),
     {"-w", "mod.wad", "-p", "doom2.wad", "pic", "-s", "in.ppm"},
     6,
     "Only RAWBITS ppm files accepted (for now)\n"},
    {"named_lump_missing",
     with_named({{"mod.wad", standard_wad()}}),
     {"-w", "mod.wad", "nope", "-e", "x.ppm"},
     8,
     "Failed to locate: NOPE\n"},
    {"named_lump_is_a_marker",
     with_named({{"mod.wad", named_kinds_wad()}, {"in.ppm", ppm_of({{1}})}}),
     {"-w", "mod.wad", "s_start", "-s", "in.ppm"},
     3,
     "Lump S_START of mod.wad is not a picture: a marker, with no data\n"},
    {"named_lump_is_a_flat",
     with_named({{"mod.wad", named_kinds_wad()}}),
     {"-w", "mod.wad", "flat1", "-e", "x.ppm"},
     3,
     "Lump FLAT1 of mod.wad is not a picture: a flat\n"},
    {"named_lump_is_a_map_lump",
     with_named({{"mod.wad", named_kinds_wad()}, {"in.ppm", ppm_of({{1}})}}),
     {"-w", "mod.wad", "linedefs", "-s", "in.ppm"},
     3,
     "Lump LINEDEFS of mod.wad is not a picture: a map lump\n"},
    {"named_lump_is_a_sound",
     with_named({{"mod.wad", named_kinds_wad()}}),
     {"-w", "mod.wad", "dspistol", "-v"},
     3,
     "Lump DSPISTOL of mod.wad is not a picture: 12 bytes that do not decode as a picture\n"},
    {"named_lump_too_short",
     with_named({{"mod.wad", named_kinds_wad()}, {"in.ppm", ppm_of({{1}})}}),
     {"-w", "mod.wad", "short", "-s", "in.ppm"},
     3,
     "Lump SHORT of mod.wad is not a picture: 7 bytes that do not decode as a picture\n"},
    {"named_lump_column_past_its_end",
     with_named({{"mod.wad", named_kinds_wad()}}),
     {"-w", "mod.wad", "cut", "-e", "x.ppm"},
     3,
     "Lump CUT of mod.wad is not a picture: 29 bytes that do not decode as a picture\n"},
    {"named_store_then_extract_to_an_existing_file",
     with_named({{"mod.wad", standard_wad()}, {"in.ppm", ppm_of({{1}})}, {"x.ppm", {}}}),
     {"-w", "mod.wad", "pic", "-s", "in.ppm", "-e", "x.ppm"},
     5,
     "File x.ppm exists, will not overwrite\n"},
};

// Maps each path below the scratch directory to its contents, so comparing two snapshots shows
// changed, added and removed files at once. Times and permissions are not part of it.
std::map<std::string, Bytes> snapshot(const scratch_dir& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path())) {
    // Relative names keep the scratch directory's own location out of the output when two
    // snapshots differ.
    const std::string name = std::filesystem::relative(item.path(), dir.path()).string();
    // Directories and FIFOs are recorded as present with empty contents. Reading the FIFO of
    // input_is_a_fifo here would block the test itself.
    files[name] = item.is_regular_file() ? wadtools::ReadFileBytes(item.path()) : Bytes{};
  }
  return files;
}

// getopt starts its own messages with the name the program was called by, which depends on the
// build directory. The table therefore writes "$0", and it is filled in when the case runs.
std::string with_program(std::string text) {
  // Searches again from the start after each replacement until none is left, so a text without
  // "$0" comes back unchanged.
  for (std::size_t at; (at = text.find("$0")) != std::string::npos;) {
    text.replace(at, 2, quillon_path());
  }
  return text;
}

class cli_failure : public testing::TestWithParam<failure_case> {};

// The order matters: setup first, then the snapshot, then the run, so the files made by the setup
// are not taken for changes by the program.
TEST_P(cli_failure, ends_with_its_status_and_message_and_changes_nothing) {
  const failure_case& c = GetParam();
  scratch_dir dir(c.name);
  c.setup(dir);
  const auto before = snapshot(dir);

  const run_result result = run_quillon(dir.path(), c.args);

  // EXPECT and not ASSERT, so one run of a failing case shows the status, both outputs and the
  // file changes together.
  EXPECT_EQ(result.status, c.status);
  // Standard error alone has "$0" filled in. Standard output is compared as the row gives it.
  EXPECT_EQ(result.err, with_program(c.err));
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(snapshot(dir), before) << "files changed, appeared or vanished";
}

INSTANTIATE_TEST_SUITE_P(table, cli_failure, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<failure_case>& info) {
                           // Names each test after its row in place of the default running number,
                           // so a filter for one case still fits after rows are inserted above it.
                           return std::string(info.param.name);
                         });

TEST(cli_failure_permissions, read_only_wad_counts_as_missing) {
  scratch_dir dir("read_only");
  put(dir, "doom.wad", standard_wad());
  // Replaces all permission bits, leaving read access for the owner alone. It has to follow the
  // writing of the file, which needs write permission.
  std::filesystem::permissions(dir / "doom.wad", std::filesystem::perms::owner_read);
  // The option -v merely reports, yet the read-only WAD is still expected to count as not found.
  const run_result result = run_quillon(dir.path(), {"pic", "-v"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "doom.wad or doom1.wad not found\n");
}

// A header word is given up at its 10th character: a PPM that is one word of gigabytes (a
// sparse file) is refused at once and in little memory.
TEST(cli_failure_resources, header_word_is_not_read_whole) {
  scratch_dir dir("huge_word");
  put(dir, "doom.wad", standard_wad());
  // The digit starts the width, and the zero bytes added next are not white space, so that word
  // goes on to the end of the file.
  put(dir, "in.ppm", ppm_text("P6 1"));
  // The cast makes the shift happen in a wide type: 4 << 30 is 4294967296 and overflows a 32-bit
  // int. On a file system without sparse files this would take up the full 4 GiB.
  std::filesystem::resize_file(dir / "in.ppm",
                               std::uintmax_t{4} << 30);  // zero bytes, no holes read
  run_options limits;
#ifndef __SANITIZE_ADDRESS__
  // 256 << 20 is 268435456 bytes, a sixteenth of the input file, so a program that read the word
  // or the file whole would run out of memory and miss the expected status and message.
  limits.address_space_limit = rlim_t{256} << 20;  // the sanitizer's shadow memory needs more
#endif
  const run_result result = run_quillon(dir.path(), {"pic", "-s", "in.ppm"}, limits);
  EXPECT_EQ(result.status, 6);
  EXPECT_EQ(result.err, "PPM header word longer than 9 characters\n");
  // Compares the WAD alone. A snapshot of this directory would read the 4 GiB input into the
  // test's own memory.
  EXPECT_EQ(wadtools::ReadFileBytes(dir / "doom.wad"), standard_wad());
}

}  // namespace
}  // namespace qtest
