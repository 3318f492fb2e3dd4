// KELVANE's entry point (to be written): wires the editor to the real terminal, files and card.
int main() { return 0; }
