// SPDX-License-Identifier: GPL-2.0-or-later
// How QUILLON ends a run early: every step that cannot go on throws a fatal_error carrying the
// exit status and the one message of that failure; the run flow catches it at the top, writes
// the message (to standard error, or standard output where the message belongs there) and ends
// with the status. Buffers are taken through allocate_buffer so that a failed allocation ends
// the run with the buffer's own message.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

// Exit statuses of the run; each failure uses exactly one.
enum exit_status : int {
  status_ok = 0,
  status_usage = 1,           // command line, palette or light map
  status_input = 2,           // PPM cannot be opened, colour cache
  status_wad = 3,             // WAD missing or malformed, extraction buffer
  status_exists = 5,          // the extraction's output exists
  status_ppm = 6,             // unusable PPM, store buffers
  status_not_found = 8,       // lump not found
  status_compbuf = 9,         // column data do not fit into compbuf
  status_graphbuf = 10,       // a post reaches beyond graphbuf
  status_output_write = 11,   // the extracted PPM cannot be created or written
  status_wad_write = 12,      // storing into the WAD, closing it or writing the report failed
  status_out_of_memory = 13,  // an allocation other than the named buffers failed
  status_png_module = 14,     // the PNG module of the installation cannot be loaded
};

// The stream a failure's message goes to: standard error, but for the few messages that belong
// with the run's report on standard output.
enum class message_stream { standard_error, standard_output };

class fatal_error {
 public:
  fatal_error(int status, std::string message,
              message_stream stream = message_stream::standard_error)
      : status_(status), message_(std::move(message)), stream_(stream) {}
  int status() const { return status_; }
  const std::string& message() const { return message_; }
  message_stream stream() const { return stream_; }

 private:
  int status_;
  std::string message_;
  message_stream stream_;
};

// printf-style formatting for the messages that carry values.
std::string format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

template <typename T>
std::vector<T> allocate_buffer(std::size_t count, T fill, const char* message, int status) {
  try {
    return std::vector<T>(count, fill);
  } catch (const std::bad_alloc&) {
    throw fatal_error(status, message);
  } catch (const std::length_error&) {
    throw fatal_error(status, message);
  }
}

}  // namespace quillon
