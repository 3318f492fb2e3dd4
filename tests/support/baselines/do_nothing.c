// SPDX-License-Identifier: GPL-2.0-or-later
// The cheapest process a benchmark can start: the C library's start-up and exit, nothing else.
// Built as the programs are (dynamically linked to glibc), it is the floor of every whole run.
int main(void) { return 0; }
