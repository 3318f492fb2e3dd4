// SPDX-License-Identifier: GPL-2.0-or-later
// Does nothing: what starting and ending a process costs, beside which a whole run is timed.
int main(void) { return 0; }
