#include "kelvane.h"

namespace kelvane {

void Kelvane::ShowFileInfo() {}

}  // namespace kelvane
