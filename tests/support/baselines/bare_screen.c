// SPDX-License-Identifier: GPL-2.0-or-later
// A full-screen terminal program that does nothing but what every one does: start curses in the
// terminal's locale, paint one full 80x25 screen of framed, coloured text, wait for a key, end
// curses. Built plain, linked to SDL2 (BARE_SCREEN_SDL 1, SDL's library tree loaded but not
// used) and with SDL's audio output opened before the screen is painted (BARE_SCREEN_SDL 2):
// the floors of the sound editor's start to its first screen.
#include <curses.h>
#include <locale.h>

#if BARE_SCREEN_SDL
#include <SDL.h>
#endif

int main(void) {
#if BARE_SCREEN_SDL == 1
  SDL_version version;
  SDL_GetVersion(&version);
#elif BARE_SCREEN_SDL == 2
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 1;
  SDL_AudioSpec wanted = {0};
  SDL_AudioSpec got;
  wanted.freq = 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &wanted, &got, 0);
#endif
  setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  start_color();
  init_pair(1, COLOR_YELLOW, COLOR_BLUE);
  init_pair(2, COLOR_WHITE, COLOR_BLACK);
  bkgd(COLOR_PAIR(2));
  attron(COLOR_PAIR(1) | A_BOLD);
  mvhline(0, 0, ' ', COLS);
  mvaddstr(0, 34, "Kelvane v1.0");
  attroff(COLOR_PAIR(1) | A_BOLD);
  for (int pane = 0; pane < 2; ++pane) {
    const int left = pane * 40;
    mvaddch(1, left, ACS_ULCORNER);
    mvhline(1, left + 1, ACS_HLINE, 38);
    mvaddch(1, left + 39, ACS_URCORNER);
    mvvline(2, left, ACS_VLINE, 20);
    mvvline(2, left + 39, ACS_VLINE, 20);
    mvaddch(22, left, ACS_LLCORNER);
    mvhline(22, left + 1, ACS_HLINE, 38);
    mvaddch(22, left + 39, ACS_LRCORNER);
    for (int row = 2; row < 22; ++row)
      mvprintw(row, left + 2, "Row %2d of pane %d, some text", row, pane);
  }
  mvaddstr(23, 0, "Speed:50");
  refresh();
  getch();
  endwin();
#if BARE_SCREEN_SDL == 2
  if (device != 0) SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
#endif
  return 0;
}
