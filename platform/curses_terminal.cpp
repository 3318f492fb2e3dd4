// The ncursesw terminal (to be written).
