// SPDX-License-Identifier: GPL-2.0-or-later
// The input and output of one extraction and nothing else: `extract_io_floor NAME FILE` opens
// doom.wad, reads its header, the first two directory entries, the palette and the light map,
// scans the directory for NAME with an 8-byte compare, reads the lump, and writes as many bytes
// as the PPM of that picture has, in one write, as durably as an extraction must: into a new
// temporary file in the current directory, synced, then named FILE without replacing anything,
// then the directory synced. It decodes nothing and checks no more than it must to find its way;
// it is the benchmarks' floor for a whole run.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

static uint32_t le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static int fail(const char* what) {
  fprintf(stderr, "extract_io_floor: %s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: extract_io_floor NAME FILE");
  char wanted[8] = {0};
  memcpy(wanted, argv[1], strnlen(argv[1], sizeof wanted));
  const int wad = open("doom.wad", O_RDWR | O_CLOEXEC);
  if (wad < 0 || flock(wad, LOCK_SH) != 0) return fail("doom.wad");
  unsigned char header[12];
  if (pread(wad, header, sizeof header, 0) != (ssize_t)sizeof header) return fail("header");
  const uint32_t count = le32(header + 4);
  const uint32_t dir_offset = le32(header + 8);
  unsigned char* dir = malloc((size_t)count * 16);
  if (dir == NULL || pread(wad, dir, (size_t)count * 16, dir_offset) != (ssize_t)count * 16) {
    return fail("directory");
  }
  unsigned char palette[768 + 256];
  if (pread(wad, palette, 768, le32(dir)) != 768 ||
      pread(wad, palette + 768, 256, le32(dir + 16)) != 256) {
    return fail("palette");
  }
  uint32_t i = 0;
  while (i < count && memcmp(dir + 16 * i + 8, wanted, 8) != 0) ++i;
  if (i == count) return fail("lump not found");
  const uint32_t size = le32(dir + 16 * i + 4);
  unsigned char* lump = malloc(size);
  if (lump == NULL || size < 8 || pread(wad, lump, size, le32(dir + 16 * i)) != (ssize_t)size) {
    return fail("lump");
  }
  const int width = lump[0] | lump[1] << 8;
  const int height = lump[2] | lump[3] << 8;
  char text[64];
  const int text_size =
      snprintf(text, sizeof text, "P6\n# %d %d\n%d %d 255\n", (int16_t)(lump[4] | lump[5] << 8),
               (int16_t)(lump[6] | lump[7] << 8), width, height);
  const size_t file_size = (size_t)text_size + 3 * (size_t)width * (size_t)height;
  unsigned char* file = calloc(file_size, 1);
  if (file == NULL) return fail("memory");
  memcpy(file, text, (size_t)text_size);
  char temporary[4096];
  if (snprintf(temporary, sizeof temporary, ".%s-floor", argv[2]) >= (int)sizeof temporary) {
    return fail("output name");
  }
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int out = directory < 0
                      ? -1
                      : openat(directory, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0 || write(out, file, file_size) != (ssize_t)file_size || fsync(out) != 0 ||
      close(out) != 0 ||
      renameat2(directory, temporary, AT_FDCWD, argv[2], RENAME_NOREPLACE) != 0 ||
      fsync(directory) != 0 || close(directory) != 0) {
    return fail("output");
  }
  return close(wad) == 0 ? 0 : 1;
}
