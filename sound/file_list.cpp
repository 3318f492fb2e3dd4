#include "kelvane.h"

namespace kelvane {

void Kelvane::ReadFileList(bool) {}
std::string Kelvane::SelectedFilePath() { return {}; }
bool Kelvane::SelectedIsDirectory() const { return false; }

}  // namespace kelvane
