#include "kelvane.h"

namespace kelvane {

void Kelvane::ReplaceSound() {}

}  // namespace kelvane
