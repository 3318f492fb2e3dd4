#include "kelvane.h"

namespace kelvane {

void Kelvane::InitFileBrowser() {}
void Kelvane::SoundListPane() {}
void Kelvane::FileBrowserPane() {}
void Kelvane::ChangeDirectory() {}

}  // namespace kelvane
